// Toolbar pictures come from the SVG files and stay sharp on a screen at
// twice the scale: the 2x picture has its own detail, not the 1x one's
// pixels doubled.

#include "ShellFixture.h"

#include "session/CommandTable.h"
#include "session/Pictures.h"

#include <QToolBar>

namespace {
// Every command's picture on bar has a picture of its own at twice size (not
// the 1x one enlarged by the toolkit), and the 2x pictures have detail of
// their own: only a picture of whole-pixel squares may equal its 1x one
// doubled.
void ExpectSharp(QToolBar* bar, QSize size) {
    int pictures = 0, enlarged = 0;
    for (QAction* a : bar->actions()) {
        // The kit devices' buttons show their letters; commands have pictures.
        if (a->isSeparator() || CommandTable::IdOf(a) == 0) continue;
        ++pictures;
        const QIcon icon = a->icon();
        EXPECT_TRUE(icon.availableSizes().contains(size * 2)) << a->text().toStdString();
        const QImage one = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage two = icon.pixmap(size, 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(two.size(), size * 2) << a->text().toStdString();
        if (two == one.scaled(size * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)) ++enlarged;
    }
    EXPECT_GE(pictures, 10) << bar->objectName().toStdString();
    EXPECT_LE(enlarged, 3) << bar->objectName().toStdString();
}
} // namespace

TEST_F(ShellTest, ToolbarPicturesAreSharpAtScaleTwo) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("p.85"), "nop\r\nhlt\r\n")});
    ExpectSharp(frame->EditorToolBar(), QSize(16, 16));
    ExpectSharp(frame->DebugToolBar(), QSize(20, 20));
    SimulatorWindow* sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    ExpectSharp(sim->ToolBar(), QSize(20, 20));
}

TEST(Pictures, ApplicationIconAndStartUpPictureAreDrawn) {
    const QImage icon = Pictures::AppIcon().pixmap(QSize(64, 64), 1.0).toImage();
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "transparent around the chip";
    EXPECT_EQ(qAlpha(icon.pixel(32, 32)), 255) << "the chip's body";
    const QImage splash = Pictures::SplashPicture().toImage();
    ASSERT_EQ(splash.size(), QSize(486, 324));
    // The night-blue sky at the top left, lighter at the top than below.
    const QColor top = splash.pixelColor(5, 5), bottom = splash.pixelColor(5, 318);
    EXPECT_GT(top.blue(), top.red());
    EXPECT_GT(top.blue(), bottom.blue());
}
