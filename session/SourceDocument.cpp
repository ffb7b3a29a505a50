#include "session/SourceDocument.h"

#include "res/Commands.h"
#include "session/AtomicFile.h"
#include "session/FileDialogs.h"
#include "session/MessageService.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace {
// The line-end style of a file: that of its first line end; CRLF when it has
// none.
QsciScintilla::EolMode DetectLineEnds(const QByteArray& bytes) {
    const qsizetype i = bytes.indexOf('\n');
    const qsizetype r = bytes.indexOf('\r');
    if (r >= 0 && (i < 0 || r < i))
        return r + 1 < bytes.size() && bytes[r + 1] == '\n' ? QsciScintilla::EolWindows
                                                            : QsciScintilla::EolMac;
    if (i >= 0) return QsciScintilla::EolUnix;
    return QsciScintilla::EolWindows;
}
} // namespace

// The list keeps a reference to the machine member, which it uses only after
// construction.
SourceDocument::SourceDocument(QObject* parent)
    : QObject(parent), BreakpointList(machine_), buffer_(std::make_unique<QsciScintilla>()) {
    buffer_->setUtf8(false);
    buffer_->setEolMode(QsciScintilla::EolWindows);
    connect(buffer_.get(), &QsciScintilla::modificationChanged, this,
            &SourceDocument::ModifiedChanged);
    machine_.Reset();
}

SourceDocument::~SourceDocument() = default;

bool SourceDocument::OnNewDocument(const QString& untitledTitle) {
    LoadBytes({}, QsciScintilla::EolWindows);
    pathName_.clear();
    SetTitle(untitledTitle);
    return true;
}

bool SourceDocument::OnOpenDocument(const QString& path) {
    lastError_.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lastError_ = file.errorString();
        DeleteContents();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        lastError_ = file.errorString();
        DeleteContents();
        return false;
    }
    LoadBytes(bytes, DetectLineEnds(bytes));
    SetPathName(path);
    return true;
}

bool SourceDocument::OnSaveDocument(const QString& path) {
    lastError_.clear();
    if (!WriteFileAtomically(path, Text(), &lastError_)) return false;
    SetModifiedFlag(false);
    return true;
}

void SourceDocument::DeleteContents() {
    LoadBytes({}, lineEnds_);
}

void SourceDocument::LoadBytes(const QByteArray& bytes, QsciScintilla::EolMode mode) {
    const bool readOnly = buffer_->isReadOnly();
    buffer_->setReadOnly(false);
    buffer_->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    if (!bytes.isEmpty())
        buffer_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                               static_cast<unsigned long>(bytes.size()), bytes.constData());
    buffer_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    buffer_->setReadOnly(readOnly);
    lineEnds_ = mode;
    buffer_->setEolMode(mode);
    buffer_->setModified(false);
}

void SourceDocument::AttachView(QsciScintilla& view) const {
    // setDocument gives the document the view's end-of-line mode: set ours
    // again afterwards.
    view.setDocument(buffer_->document());
    view.setUtf8(false);
    view.setEolMode(lineEnds_);
}

QByteArray SourceDocument::Text() const {
    const long length = buffer_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray bytes(length + 1, '\0');
    buffer_->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                           bytes.data());
    bytes.resize(length);
    return bytes;
}

void SourceDocument::SetPathName(const QString& path) {
    pathName_ = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(pathName_).fileName());
    emit PathNameChanged(pathName_);
}

void SourceDocument::SetTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit TitleChanged(title_);
}

QFont SourceDocument::SourceFont() const {
    QFont font;
    font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Courier New"),
                      QStringLiteral("Nimbus Mono PS"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    font.setPointSize(10);
    return font;
}

bool SourceDocument::DoSave(const QString& path) {
    QString target = path;
    if (target.isEmpty()) {
        QString suggested = pathName_;
        if (suggested.isEmpty()) suggested = title_ + QLatin1String(FileDialogs::SourceExtension);
        target = FileDialogs::GetSaveFileName(QApplication::activeWindow(),
                                              QStringLiteral("Save As"), suggested);
        if (target.isEmpty()) return false;
    }
    if (!OnSaveDocument(target)) {
        ErrorBox(QStringLiteral("Failed to save document.\n%1").arg(lastError_));
        return false;
    }
    SetPathName(target);
    return true;
}

bool SourceDocument::SaveModified() {
    if (!IsModified()) return true;
    const auto answer =
        Messages::Show(QApplication::activeWindow(), QMessageBox::Warning,
                       QStringLiteral("Orvanta"), QStringLiteral("Save changes to %1?").arg(title_),
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    switch (answer) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool SourceDocument::CanCloseDocument() {
    if (!SaveModified()) return false;
    if (simulatorOpen) {
        if (simulatorWindow) {
            simulatorWindow->show();
            simulatorWindow->raise();
            simulatorWindow->activateWindow();
        }
        return false;
    }
    return true;
}

bool SourceDocument::HandleCommand(int id) {
    switch (id) {
    case ID_FILE_SAVE:
        DoFileSave();
        return true;
    case ID_FILE_SAVE_AS:
        DoSave(QString());
        return true;
    default:
        return false;
    }
}

std::optional<bool> SourceDocument::IsCommandEnabled(int id) {
    switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        return true;
    default:
        return std::nullopt;
    }
}

#include "moc_SourceDocument.cpp"
