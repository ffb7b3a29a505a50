#include "shell/KitDevicesDialog.h"
#include "shell/KitProfileEditor.h"

#include "KitDevicesTestSupport.h"
#include "UiTestSupport.h"
#include "simulator/KitDeviceHub.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using kitui::HubFixture;

namespace {
template <typename W> W* Child(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QLatin1String(name));
    if (!w) ADD_FAILURE() << "no widget " << name;
    return w;
}

void ClickOk(KitDevicesDialog& dialog) {
    Child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok)->click();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A profile whose third line is not JSON.
const QByteArray BadProfile = "{\n  \"chips\": [\n    oops\n  ]\n}\n";

// The profile chosen in Kit Devices is saved with the settings, in use at
// once, and shown again by the next dialog and the next start.
TEST(KitProfile, ChosenInKitDevicesIsSavedAndRestored) {
    HubFixture f;
    EXPECT_EQ(f.hub.Settings().profile, QStringLiteral("none")) << "nothing chosen: none";
    EXPECT_EQ(f.hub.Profile().name, "none");
    {
        KitDevicesDialog dialog(f.hub);
        dialog.show();
        EXPECT_TRUE(Child<QRadioButton>(dialog, "ProfileNone")->isChecked());
        EXPECT_FALSE(Child<QLineEdit>(dialog, "ProfileFilePath")->isEnabled());
        Child<QRadioButton>(dialog, "ProfileTeaching")->click();
        ClickOk(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(f.hub.Profile().name, "teaching");
    EXPECT_EQ(QSettings(f.settingsFile, QSettings::IniFormat).value("KitDevices/Profile"),
              QStringLiteral("teaching"));
    KitDeviceHub again(f.settingsFile);
    EXPECT_EQ(again.Profile().name, "teaching");
    KitDevicesDialog dialog(again);
    EXPECT_TRUE(Child<QRadioButton>(dialog, "ProfileTeaching")->isChecked());
}

// A profile file that does not read is refused with the loader's text (file
// and line first); nothing is saved and the profile in use stays.
TEST(KitProfile, BadFileIsRefusedAndThePreviousProfileKept) {
    RecordingMessages messages;
    HubFixture f;
    KitDeviceSettings teaching = f.hub.Settings();
    teaching.profile = QStringLiteral("teaching");
    QString error;
    ASSERT_TRUE(f.hub.Change(teaching, &error)) << error.toStdString();
    const QString bad = f.dir.filePath(QStringLiteral("bad.json"));
    Write(bad, BadProfile);

    const struct {
        const char* what;
        QString path;
        QString message;
    } cases[] = {
        {"bad JSON", bad, bad + QStringLiteral(":3:")},
        {"no such file", f.dir.filePath(QStringLiteral("gone.json")),
         f.dir.filePath(QStringLiteral("gone.json")) + QStringLiteral(":")},
        {"no file given", QString(), QStringLiteral("Kit profile: no file was given.")},
        {"relative path", QStringLiteral("bad.json"),
         QStringLiteral("Kit profile: \"bad.json\" is not an absolute path.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        KitDevicesDialog dialog(f.hub);
        dialog.show();
        Child<QRadioButton>(dialog, "ProfileFile")->click();
        Child<QLineEdit>(dialog, "ProfileFilePath")->setText(c.path);
        ClickOk(dialog);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Kit Devices"));
        EXPECT_TRUE(messages.shown[0].text.startsWith(c.message))
            << messages.shown[0].text.toStdString();
        EXPECT_TRUE(dialog.isVisible()) << "open for a correction";
        EXPECT_EQ(f.hub.Settings().profile, QStringLiteral("teaching"));
        EXPECT_EQ(f.hub.Profile().name, "teaching");
        EXPECT_EQ(QSettings(f.settingsFile, QSettings::IniFormat).value("KitDevices/Profile"),
                  QStringLiteral("teaching"));
    }
}

// Edit... opens a new file with the teaching profile in it; a bad edit is
// saved but reported with its line, the caret on it; a good one closes the
// editor and the file becomes the choice.
TEST(KitProfile, EditorSavesReportsTheBadLineAndChoosesTheFile) {
    RecordingMessages messages;
    HubFixture f;
    const QString path = f.dir.filePath(QStringLiteral("lab.json"));
    KitProfileEditor editor(path);
    const QString teaching = editor.Text()->toPlainText();
    EXPECT_FALSE(teaching.isEmpty()) << "a new file starts from the teaching profile";

    editor.Text()->setPlainText(QString::fromUtf8(BadProfile));
    EXPECT_FALSE(editor.Save());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(path + QStringLiteral(":3:")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(editor.Text()->textCursor().blockNumber(), 2) << "the caret on line 3";
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), BadProfile) << "what was typed is kept";

    editor.Text()->setPlainText(teaching);
    EXPECT_TRUE(editor.Save());
    KitDeviceSettings s = f.hub.Settings();
    s.profile = path;
    QString error;
    EXPECT_TRUE(f.hub.Change(s, &error)) << error.toStdString();
    EXPECT_EQ(f.hub.Profile().name, path.toStdString());
}

} // namespace
