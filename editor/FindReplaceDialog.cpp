/*
 * Keeps the last search options for the whole process and builds the modeless Find or Replace
 * dialog around them. SearchOptions::Load reads the settings store only on its first call and
 * afterwards returns the session copy, which Save overwrites together with the store. The dialog
 * fills its fields from Load when it is built, and each button hands the editor a fresh Options()
 * snapshot. The editor's Find, ReplaceCurrent and ReplaceAll call Save, so they decide what the
 * next Load, and so F3, sees. The window's place is written on every hide and restored at
 * construction.
 */
#include "editor/FindReplaceDialog.h"

#include "editor/ScintillaEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include <optional>

namespace {
// Settings group holding the four search keys; Load and Save both open it, so the same key names
// reach the same entries.
constexpr auto Group = "Editor";

// The options of this session; read from the settings store once, so that
// another instance of the program saving its own search does not change what
// F3 looks for here.
std::optional<SearchOptions>& Current() {
    // A function-local static, created empty on the first call and shared by Load and Save for the
    // rest of the process.
    static std::optional<SearchOptions> current;
    return current;
}
} // namespace

SearchOptions SearchOptions::Load() {
    // Once any Load or Save has filled the session copy, the store is not read again.
    if (Current()) return *Current();
    QSettings settings;
    settings.beginGroup(QLatin1String(Group));
    SearchOptions o;
    o.findText = settings.value(QStringLiteral("FindText")).toString();
    o.replaceText = settings.value(QStringLiteral("ReplaceText")).toString();
    // Missing keys fall back to false, and to empty strings for the two texts, so a first run
    // starts with no options set.
    o.wholeWord = settings.value(QStringLiteral("FindWholeWord"), false).toBool();
    o.matchCase = settings.value(QStringLiteral("FindMatchCase"), false).toBool();
    Current() = o;
    return o;
}

void SearchOptions::Save() const {
    // The session copy is updated first, so a later Load in this process returns exactly these
    // options without rereading the store.
    Current() = *this;
    QSettings settings;
    settings.beginGroup(QLatin1String(Group));
    settings.setValue(QStringLiteral("FindText"), findText);
    settings.setValue(QStringLiteral("ReplaceText"), replaceText);
    settings.setValue(QStringLiteral("FindWholeWord"), wholeWord);
    settings.setValue(QStringLiteral("FindMatchCase"), matchCase);
}

namespace {
constexpr const char* PlacementKey = "Editor/FindPlacement";
} // namespace

void FindReplaceDialog::hideEvent(QHideEvent* event) {
    // Written on every hide, including close and Cancel, so the next dialog opens at the same
    // place.
    QSettings().setValue(QLatin1String(PlacementKey), saveGeometry());
    QDialog::hideEvent(event);
}

// The editor view is the parent, so the dialog is deleted with it at the latest.
FindReplaceDialog::FindReplaceDialog(ScintillaEditor* view, bool replace)
    : QDialog(view), view_(view), replace_(replace) {
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // Loaded before the widgets are made so that they start from the last options; the direction
    // is not taken from it, and Down is always preselected.
    const SearchOptions last = SearchOptions::Load();
    // A place on a monitor that has gone is pulled back on screen as the
    // dialog shows (session/ScreenFit).
    restoreGeometry(QSettings().value(QLatin1String(PlacementKey)).toByteArray());

    findEdit_ = new QLineEdit(last.findText, this);
    wholeWord_ = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
    wholeWord_->setChecked(last.wholeWord);
    matchCase_->setChecked(last.matchCase);
    findNext_ = new QPushButton(QStringLiteral("&Find Next"), this);
    // As the default button, Find Next is what Enter in the text field triggers.
    findNext_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    findLabel->setBuddy(findEdit_);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(findEdit_, 0, 1);
    // The replace field and its row exist only in Replace mode; in Find mode replaceEdit_ stays
    // null and row 1 of the grid stays empty.
    if (replace_) {
        replaceEdit_ = new QLineEdit(last.replaceText, this);
        auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
        replaceLabel->setBuddy(replaceEdit_);
        grid->addWidget(replaceLabel, 1, 0);
        grid->addWidget(replaceEdit_, 1, 1);
    }
    grid->addWidget(wholeWord_, 2, 0, 1, 2);
    grid->addWidget(matchCase_, 3, 0, 1, 2);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNext_);
    if (replace_) {
        replaceOne_ = new QPushButton(QStringLiteral("&Replace"), this);
        replaceAll_ = new QPushButton(QStringLiteral("Replace &All"), this);
        buttons->addWidget(replaceOne_);
        buttons->addWidget(replaceAll_);
        connect(replaceOne_, &QPushButton::clicked, this, &FindReplaceDialog::OnReplace);
        connect(replaceAll_, &QPushButton::clicked, this, &FindReplaceDialog::OnReplaceAll);
    } else {
        // Only the Find dialog gets a direction choice; in Replace mode up_ and down_ stay null,
        // which Options reads as searching forward.
        auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
        up_ = new QRadioButton(QStringLiteral("&Up"), direction);
        down_ = new QRadioButton(QStringLiteral("&Down"), direction);
        down_->setChecked(true);
        auto* dirLayout = new QHBoxLayout(direction);
        dirLayout->addWidget(up_);
        dirLayout->addWidget(down_);
        grid->addWidget(direction, 4, 0, 1, 2);
    }
    buttons->addWidget(cancel);
    // The stretch keeps the buttons packed at the top of their column.
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Tab follows the layout: the fields and options top to bottom, then the
    // buttons (creation order alone would skip "Replace with").
    QList<QWidget*> chain{findEdit_};
    // Null widgets are left out, so each mode chains only the widgets it built.
    if (replaceEdit_) chain << replaceEdit_;
    chain << wholeWord_ << matchCase_;
    if (up_) chain << up_ << down_;
    chain << findNext_;
    if (replaceOne_) chain << replaceOne_ << replaceAll_;
    chain << cancel;
    // Each pair links one widget to the next; in Replace mode findEdit_ leads to replaceEdit_,
    // then wholeWord_, matchCase_, findNext_ and on.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    connect(findNext_, &QPushButton::clicked, this, &FindReplaceDialog::OnFindNext);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(findEdit_, &QLineEdit::textChanged, this, &FindReplaceDialog::UpdateButtons);
    // Sets the buttons for the initial text, which may be empty.
    UpdateButtons();
}

SearchOptions FindReplaceDialog::Options() const {
    SearchOptions o;
    o.findText = findEdit_->text();
    // Without a replace field the stored replace text is carried through, so a Save made from the
    // Find dialog keeps it instead of clearing it.
    o.replaceText = replaceEdit_ ? replaceEdit_->text() : SearchOptions::Load().replaceText;
    o.wholeWord = wholeWord_->isChecked();
    o.matchCase = matchCase_->isChecked();
    // Forward unless an Up button exists and is checked; the Replace dialog therefore always
    // searches forward.
    o.forward = !up_ || !up_->isChecked();
    return o;
}

void FindReplaceDialog::UpdateButtons() {
    // An empty find text disables every action button, matching the editor, which refuses to
    // search for empty text.
    const bool any = !findEdit_->text().isEmpty();
    findNext_->setEnabled(any);
    if (replaceOne_) replaceOne_->setEnabled(any);
    if (replaceAll_) replaceAll_->setEnabled(any);
}

void FindReplaceDialog::OnFindNext() {
    view_->Find(Options());
}

void FindReplaceDialog::OnReplace() {
    view_->ReplaceCurrent(Options());
}

void FindReplaceDialog::OnReplaceAll() {
    view_->ReplaceAll(Options());
}
