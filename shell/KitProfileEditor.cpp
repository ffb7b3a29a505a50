/*
 * Loads a kit profile file into a fixed-width, unwrapped text box, checks it on save, and shows
 * the loader's complaint at the line it names. The constructor fills the box from the file, or
 * from the teaching profile when the file does not exist, or leaves it empty with a warning when
 * reading fails. Save writes the text first and only then runs the profile loader on the written
 * file. accept closes the dialog only when Save returns true, so a failed write or a profile that
 * does not load keeps the editor open.
 */
#include "shell/KitProfileEditor.h"

#include "core/Kit.h"
#include "diag/Diagnostic.h"
#include "session/AtomicFile.h"
#include "session/MessageService.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Used both in the window title and as the caption of every message box this editor shows.
const QString Caption = QStringLiteral("Kit Profile");

// The line a "FILE:LINE: what" message names; 0 when it names none.
int LineOf(const QString& message, const QString& path) {
    // The message must begin with this exact path and a colon. For path "/k/p.txt" and message
    // "/k/p.txt:12: bad chip", the rest is "12: bad chip" and the result is 12; a message about
    // another file, or one with no digits before the next colon, gives 0.
    if (!message.startsWith(path + QLatin1Char(':'))) return 0;
    // Static, so the pattern is built once and reused on every call.
    static const QRegularExpression number(QStringLiteral("^(\\d+):"));
    const auto match = number.match(message.mid(path.size() + 1));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
} // namespace

KitProfileEditor::KitProfileEditor(const QString& path, QWidget* parent)
    : QDialog(parent), path_(path) {
    setObjectName(QStringLiteral("KitProfileEditor"));
    setWindowTitle(Caption + QStringLiteral(" - ") + path);
    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("ProfileText"));
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QByteArray bytes;
    QString error;
    bool notFound = false;
    // Three outcomes: the file's bytes read as UTF-8, the teaching profile for a file not yet
    // made, or an empty text plus a warning naming the path and the reason.
    if (ReadRegularFile(path, &bytes, &error, &notFound)) {
        text_->setPlainText(QString::fromUtf8(bytes));
    } else if (notFound) {
        text_->setPlainText(QString::fromStdString(TeachingProfileText()));
    } else {
        text_->setPlainText(QString());
        Messages::Show(parent, QMessageBox::Warning, Caption,
                       QStringLiteral("%1: %2").arg(path, error));
    }
    // Marks the loaded text as unmodified so that only the user's own typing counts as a change.
    text_->document()->setModified(false);
    // Sized to about 72 columns by 20 lines of the fixed font, measured on the width of 'x'.
    const QFontMetrics metrics(text_->font());
    text_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 72,
                          metrics.lineSpacing() * 20);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &KitProfileEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KitProfileEditor::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(buttons);
}

bool KitProfileEditor::Save() {
    QString error;
    // The write comes before the check, so what was typed is kept on disk even when it does not
    // load as a profile.
    if (!WriteFileAtomically(path_, text_->toPlainText().toUtf8(), &error)) {
        Messages::Show(this, QMessageBox::Warning, Caption,
                       QStringLiteral("%1 could not be saved: %2").arg(path_, error));
        return false;
    }
    // The document now matches the file on disk, whatever the loader says next.
    text_->document()->setModified(false);
    try {
        // encodeName turns the path into the local file-name encoding for the std::string loader.
        // A bad profile surfaces as a thrown Diagnostic; the loaded profile itself is not kept
        // here.
        LoadKitProfile(QFile::encodeName(path_).toStdString());
        return true;
    } catch (const Diagnostic& e) {
        const QString message = QString::fromStdString(e.GetMessage());
        Messages::Show(this, QMessageBox::Warning, Caption, message);
        if (const int line = LineOf(message, path_); line > 0) {
            const QTextBlock block = text_->document()->findBlockByNumber(line - 1);
            if (block.isValid()) {
                QTextCursor cursor(block);
                text_->setTextCursor(cursor);
            }
        }
        // Focus goes back to the text so that the named line can be edited at once.
        text_->setFocus();
        return false;
    }
}

// Overrides the button box's Save path so that the dialog closes only on a successful Save.
void KitProfileEditor::accept() {
    if (Save()) QDialog::accept();
}
