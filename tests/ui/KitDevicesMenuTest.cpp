/*
 * One test checks that the Edit menu lists Kit Devices directly after Preferences, with its label
 * and an enabled state. It then checks that triggering the command opens a modal dialog titled
 * "Kit Devices", which a polling timer closes from inside the dialog's own loop.
 */
#include "shell/KitDevicesDialog.h"

#include "ShellFixture.h"
#include "res/Commands.h"
#include "session/CommandTable.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <algorithm>

using KitDevicesMenu = ShellTest;

TEST_F(KitDevicesMenu, EditMenuOpensTheKitDevicesDialogNextToPreferences) {
    MainWindow* frame = Start();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Execute(ID_FILE_NEW));
    Pump();

    QMenu* edit = nullptr;
    for (QMenu* menu : frame->CurrentMenus())
        if (menu->title() == QStringLiteral("&Edit")) edit = menu;
    ASSERT_NE(edit, nullptr);
    const QList<QAction*> items = edit->actions();
    // Preferences is found by command id, not by label; the next check makes sure an entry follows
    // it before it is dereferenced.
    const auto preferences = std::find_if(items.begin(), items.end(), [](QAction* a) {
        return CommandTable::IdOf(a) == ID_EDIT_PREFERENCES;
    });
    ASSERT_NE(preferences, items.end());
    ASSERT_NE(preferences + 1, items.end());
    QAction* kitDevices = *(preferences + 1);
    EXPECT_EQ(CommandTable::IdOf(kitDevices), ID_EDIT_KIT_DEVICES);
    EXPECT_EQ(kitDevices->text(), QStringLiteral("&Kit Devices..."));
    // The enabled state is refreshed before it is checked.
    frame->UpdateCommandUI();
    EXPECT_TRUE(kitDevices->isEnabled());

    // The dialog is modal: answer it from inside its own event loop, looking
    // for it until it is up.
    QString shown;
    QTimer closer;
    closer.setInterval(20);
    // Every 20 ms all top-level widgets are scanned; the first visible KitDevicesDialog has its
    // title recorded and is rejected, and the timer stops itself.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<KitDevicesDialog*>(w);
            if (dialog && dialog->isVisible()) {
                shown = dialog->windowTitle();
                EXPECT_TRUE(dialog->isModal());
                dialog->reject();
                closer.stop();
            }
        }
    });
    closer.start();
    kitDevices->trigger();
    // The timer is stopped again in case no dialog ever showed; shown then stays empty and the
    // last check fails.
    closer.stop();
    EXPECT_EQ(shown, QStringLiteral("Kit Devices"));
}
