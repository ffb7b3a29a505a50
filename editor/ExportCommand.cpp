// File > Export Listing, Export Intel HEX and Export Binary of an editor view.
#include "editor/SourceEditor.h"

#include "asm/ProgramExport.h"
#include "diag/Diagnostic.h"
#include "image/IntelHex.h"
#include "res/Commands.h"
#include "session/AtomicFile.h"
#include "session/FileDialogs.h"
#include "session/MessageService.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

// One export command: the menu id it answers, the dialog caption, filter and default extension,
// and the name used in messages.
struct ExportKind {
    int id;
    const char* caption;
    const char* filter;
    const char* extension;
    const char* what; // for the status bar
};

constexpr ExportKind Kinds[] = {
    {ID_FILE_EXPORT_LISTING, "Export Listing", FileDialogs::ListingFilter, ".lst", "Listing"},
    {ID_FILE_EXPORT_HEX, "Export Intel HEX", FileDialogs::IntelHexFilter, ".hex", "Intel HEX"},
    {ID_FILE_EXPORT_BINARY, "Export Binary", FileDialogs::BinaryFilter, ".bin", "Binary"},
};

// Masks to 16 bits and pads to four upper-case digits: 0x1F gives "001Fh", and 0x12345 gives
// "2345h".
QString Hex4(unsigned value) {
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper() +
           QLatin1Char('h');
}

} // namespace

// True only for the three ids in Kinds.
bool SourceEditor::IsExportCommand(int id) {
    for (const ExportKind& k : Kinds)
        if (k.id == id) return true;
    return false;
}

// The file on disk is exported, assembled afresh into an image of its own:
// unsaved changes are offered for saving first, as Build does.
void SourceEditor::ExportProgram(int id) {
    const ExportKind* kind = nullptr;
    for (const ExportKind& k : Kinds)
        if (k.id == id) kind = &k;
    // An id outside Kinds leaves kind null and does nothing, as does a view without a document.
    if (!doc_ || !kind) return;
    // Declining or cancelling the save ends the export, since the file on disk is what gets
    // assembled.
    if (doc_->IsModified() && !doc_->SaveModified()) return;
    const QString source = doc_->GetPathName();
    // A document that was never saved has no file to assemble.
    if (source.isEmpty()) {
        ErrorBox(QStringLiteral("Save the document before exporting it."));
        return;
    }

    ExportedProgram program;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The second argument asks for the listing text, needed only by the listing export.
        program = AssembleForExport(QFile::encodeName(source).toStdString(),
                                    id == ID_FILE_EXPORT_LISTING);
        // The cursor is restored on every path out: here and in each catch.
        QApplication::restoreOverrideCursor();
    } catch (const Diagnostic& err) {
        QApplication::restoreOverrideCursor();
        // Assembly errors go to the view's build error report, as a failed Build's do.
        ReportBuildError(err);
        return;
    } catch (const std::exception& failure) {
        QApplication::restoreOverrideCursor();
        ErrorBox(QString::fromLocal8Bit(failure.what()));
        return;
    }

    QByteArray bytes;
    BinaryImage binary;
    if (id == ID_FILE_EXPORT_LISTING) {
        bytes = QByteArray::fromStdString(program.listing);
    } else if (id == ID_FILE_EXPORT_HEX) {
        bytes = QByteArray::fromStdString(program.IntelHexText());
    } else {
        binary = BinaryImage::From(program.image->memory.data(), program.image->WrittenRanges());
        // The binary covers only the written ranges; a program that stores nothing gives no file.
        if (binary.bytes.empty()) {
            ErrorBox(QStringLiteral("The program stores no bytes: there is no binary to export."));
            return;
        }
        bytes = QByteArray::fromStdString(binary.bytes);
    }

    const QFileInfo info(source);
    // Suggests the source's name with the kind's extension in its folder: "prog.asm" gives
    // "prog.hex", and "a.b.asm" gives "a.b.hex".
    const QString suggested =
        info.dir().filePath(info.completeBaseName() + QLatin1String(kind->extension));
    const QString target = FileDialogs::GetExportFileName(
        this, QString::fromLatin1(kind->caption), suggested, QString::fromLatin1(kind->filter),
        QString::fromLatin1(kind->extension));
    if (target.isEmpty()) return;
    // An export never replaces the program's own source.
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
        ErrorBox(QStringLiteral("%1 is the source file: choose another name for the %2.")
                     .arg(QFileInfo(target).fileName(), QString::fromLatin1(kind->what)));
        return;
    }
    QString error;
    // On failure the error text is shown under the kind's name.
    if (!WriteFileAtomically(target, bytes, &error)) {
        ErrorBox(QStringLiteral("%1 not written.\n%2").arg(QString::fromLatin1(kind->what), error));
        return;
    }
    const QString name = QFileInfo(target).fileName();
    // A listing or HEX file needs no further notes, so the status bar alone reports it.
    if (id != ID_FILE_EXPORT_BINARY) {
        StatusBar::SetStatusText(
            QStringLiteral("%1 written to %2").arg(QString::fromLatin1(kind->what), name));
        return;
    }
    // Whoever loads the binary must know where it goes.
    const QString text =
        QStringLiteral(
            "%1 holds %2 bytes for the addresses %3 to %4.\nLoad it at the start address %3.")
            .arg(name)
            .arg(binary.bytes.size())
            .arg(Hex4(binary.start), Hex4(binary.Last()));
    StatusBar::SetStatusText(
        QStringLiteral("Binary written to %1: start address %2").arg(name, Hex4(binary.start)));
    Messages::Show(this, QMessageBox::Information, QStringLiteral("Orvanta"), text);
}
