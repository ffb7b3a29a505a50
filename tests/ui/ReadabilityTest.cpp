// Text and controls that must read in both themes, measured on the colours
// and pixels the widgets paint (no font-dependent pixel comparison).

#include "ShellFixture.h"

#include "session/Theme.h"
#include "shell/AboutBox.h"
#include "shell/LinkLabel.h"
#include "shell/ShellOpen.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QUrl>

#include <algorithm>
#include <type_traits>

namespace {

// The highest contrast against background of any pixel inside the
// indicator (the circle or box) of an unchecked radio button or check box.
template <typename Button> double IndicatorContrast(const QColor& background) {
    Button button(QStringLiteral("Option"));
    button.setChecked(false);
    button.resize(button.sizeHint());
    const QImage image = button.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&button);
    const QStyle::SubElement element = std::is_same_v<Button, QRadioButton>
                                           ? QStyle::SE_RadioButtonIndicator
                                           : QStyle::SE_CheckBoxIndicator;
    const QRect indicator =
        button.style()->subElementRect(element, &option, &button).intersected(image.rect());
    double best = 1.0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        for (int x = indicator.left(); x <= indicator.right(); ++x)
            best = std::max(best, Theme::Contrast(image.pixelColor(x, y), background));
    return best;
}

class Readability : public ShellTest {
protected:
    void TearDown() override {
        Theme::Apply(Theme::Choice::System);
        ShellTest::TearDown();
    }
};

TEST_F(Readability, AboutLinkAndUncheckedIndicatorsReadInBothThemes) {
    for (const Theme::Choice choice : {Theme::Choice::Light, Theme::Choice::Dark}) {
        SCOPED_TRACE(choice == Theme::Choice::Dark ? "dark" : "light");
        Theme::Apply(choice);
        const QColor window = QApplication::palette().color(QPalette::Window);
        ASSERT_EQ(Theme::IsDark(window), choice == Theme::Choice::Dark);

        AboutBox about;
        const QColor link = about.Link()->palette().color(QPalette::WindowText);
        EXPECT_GE(Theme::Contrast(link, about.palette().color(QPalette::Window)), 4.5)
            << link.name().toStdString();
        if (choice == Theme::Choice::Light)
            EXPECT_EQ(link, QColor(0, 0, 255));
        else
            EXPECT_GT(link.blue(), std::max(link.red(), link.green())) << "it stays blue";

        // The outline of an unchecked option reaches the non-text contrast.
        EXPECT_GE(IndicatorContrast<QRadioButton>(window), 3.0);
        EXPECT_GE(IndicatorContrast<QCheckBox>(window), 3.0);
    }
}

// The About link leads to the help page installed with the program until a
// home page is set; the setting still wins.
TEST_F(Readability, AboutLinkLeadsToTheInstalledHelpPage) {
    QSettings().remove(QLatin1String(Settings::HomePage));
    MainWindow* frame = Start();
    {
        AboutBox about(frame);
        const QUrl target(about.Link()->Target());
        EXPECT_TRUE(target.isLocalFile()) << about.Link()->text().toStdString();
        EXPECT_EQ(target.toLocalFile(), HelpPagePath());
        EXPECT_EQ(about.Link()->text(), about.Link()->Target()) << "the caption is the address";
        // Without the page (as in the build folder) the click says so.
        ASSERT_FALSE(QFileInfo::exists(HelpPagePath()));
        QTest::mouseClick(about.Link(), Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text,
                  QStringLiteral("Could not open <%1>").arg(HelpPagePath()));
    }
    QSettings().setValue(QLatin1String(Settings::HomePage),
                         QStringLiteral("https://orvanta.test/"));
    AboutBox about(frame);
    EXPECT_EQ(about.Link()->text(), QStringLiteral("https://orvanta.test/"));
    QSettings().remove(QLatin1String(Settings::HomePage));
}

} // namespace
