#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "core/RunController.h"
#include "session/SourceDocument.h"
#include "simulator/InstructionPanel.h"
#include "simulator/LedWindow.h"
#include "simulator/MemoryPanel.h"
#include "simulator/PortPanel.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimulatorWindow.h"
#include "simulator/StackPanel.h"

#include <QPointer>
#include <QSettings>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// A document's simulator window, opened as Build opens it, with the stored
// placements removed before and after so that no test sees another's.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void Open() {
        window = new SimulatorWindow(doc, channel, nullptr);
        window->Open();
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        window->Refresh();
    }
    void CloseWindow() {
        if (!window) return;
        window->Stop();
        WaitFor([&] { return !doc.RunControl().IsBusy(); });
        QCoreApplication::sendPostedEvents();
        window->Close();
        WaitFor([&] { return window.isNull(); });
    }
    void TearDown() override {
        CloseWindow();
        KeypadPrompt::Release();
        QSettings().clear();
    }
    void ResizeTo(QSize size) {
        window->resize(size);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    RecordingMessages messages;
    SourceDocument doc;
    RecordingChannel channel;
    QPointer<SimulatorWindow> window;
};

TEST_F(Workspace, ListPanelsGainRowsAsTheWindowGrowsAndTheToolbarStaysRight) {
    Open();
    EXPECT_LT(window->minimumSize().width(), QWIDGETSIZE_MAX);
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "may maximise";
    const QSize start = window->size();
    PanelList* growing[] = {window->GetInstructionPanel(), window->GetMemoryPanel(),
                            window->GetStackPanel(), window->GetPortPanel()};
    std::vector<int> before;
    for (PanelList* p : growing)
        before.push_back(p->VisibleRows());
    const int registerRows = window->GetRegisterPanel()->VisibleRows();
    const int memoryWidth = window->GetMemoryPanel()->width();

    ResizeTo(start + QSize(300, 400));
    for (std::size_t i = 0; i < std::size(growing); ++i) {
        EXPECT_GT(growing[i]->VisibleRows(), before[i]) << growing[i]->metaObject()->className();
        // The rows fill the panel's height, none cut off below.
        EXPECT_EQ(growing[i]->VisibleRows(),
                  growing[i]->viewport()->height() / growing[i]->RowHeight());
    }
    EXPECT_EQ(window->GetRegisterPanel()->VisibleRows(), registerRows) << "a fixed list";
    EXPECT_GT(window->GetMemoryPanel()->width(), memoryWidth);
    const QRect bar = window->ToolBar()->geometry();
    EXPECT_GE(bar.left(), window->GetPortPanel()->geometry().right());
    EXPECT_GE(bar.right(), window->width() - 20) << "the toolbar keeps to the right edge";

    // The memory rows that appeared are filled: the last one shows its address.
    MemoryPanel* memory = window->GetMemoryPanel();
    const int last = memory->VisibleRows() - 1;
    EXPECT_EQ(memory->RowAt(last).address, std::uint32_t(last));
    EXPECT_EQ(memory->RowAt(last).text, QString::asprintf("%04x 00", last));

    // Back to the smallest size: as many rows as before.
    ResizeTo(window->minimumSize());
    for (std::size_t i = 0; i < std::size(growing); ++i)
        EXPECT_EQ(growing[i]->VisibleRows(), before[i]);
}

TEST_F(Workspace, SizeAndPlaceAreRememberedForTheNextWindow) {
    Open();
    const QSize bigger = window->size() + QSize(120, 160);
    ResizeTo(bigger);
    CloseWindow();
    Open();
    EXPECT_EQ(window->size(), bigger);
}

// The digits keep their proportions: a window twice as large in both
// directions draws every segment twice as far from the corner.
TEST_F(Workspace, LedDigitsScaleWithTheWindow) {
    Open();
    LedWindow* led = window->GetLedWindow();
    const QSize base = led->size();
    EXPECT_LT(led->minimumSize().width(), base.width()) << "resizable";
    auto litPixels = [&](QSize size) {
        led->resize(size);
        QImage image(size, QImage::Format_RGB32);
        led->render(&image);
        // Bounding box of the lit (red) segments of the reset digits 1..8.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 60) box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    const QRect small = litPixels(base);
    const QRect large = litPixels(base * 2);
    ASSERT_FALSE(small.isEmpty());
    EXPECT_NEAR(large.width(), 2 * small.width(), 4);
    EXPECT_NEAR(large.height(), 2 * small.height(), 4);
    EXPECT_NEAR(large.left(), 2 * small.left(), 4);
    // A wide, flat window: the digits fit the height and stay centred.
    const QRect wide = litPixels(QSize(base.width() * 3, base.height()));
    EXPECT_NEAR(wide.width(), small.width(), 3);
    EXPECT_NEAR(wide.center().x(), base.width() * 3 / 2, base.width() / 10);
}

} // namespace
