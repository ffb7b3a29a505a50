/*
 * Sends every file dialog of the program through one replaceable IFileDialogs service. The free
 * functions call whichever service is installed, which by default is a thin wrapper over
 * QFileDialog's static functions; a test can swap in its own with SetService. The wrappers add the
 * source-file filter, or the filter they are given, plus an "All Files (*)" entry. The save
 * wrappers also append an extension when the chosen name has none.
 */
#include "session/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
QString Filters() {
    return QString::fromLatin1(FileDialogs::SourceFilter) + QStringLiteral(";;All Files (*)");
}

class QtFileDialogs final : public IFileDialogs {
public:
    QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) override {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                            const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    }
    QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
};

QtFileDialogs realDialogs;
// current is never null, because SetService maps nullptr back to realDialogs, so the wrappers
// below dereference it without a check.
IFileDialogs* current = &realDialogs;
} // namespace

namespace FileDialogs {
IFileDialogs& Service() {
    return *current;
}
void SetService(IFileDialogs* service) {
    current = service ? service : &realDialogs;
}

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir) {
    return current->GetOpenFileNames(parent, caption, dir, Filters());
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggested) {
    // An empty name means cancelled and is returned unchanged.
    QString name = current->GetSaveFileName(parent, caption, suggested, Filters());
    // The extension is added only when the file name has no suffix and no trailing dot. "prog"
    // becomes "prog.85", while "prog.asm" and "prog." stay as typed, so an explicit trailing dot
    // opts out.
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QLatin1String(SourceExtension);
    return name;
}

QString GetExportFileName(QWidget* parent, const QString& caption, const QString& suggested,
                          const QString& filter, const QString& extension) {
    QString name = current->GetSaveFileName(parent, caption, suggested,
                                            filter + QStringLiteral(";;All Files (*)"));
    // Same rule as GetSaveFileName, with the caller's extension. For example, "out" with extension
    // ".hex" becomes "out.hex".
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += extension;
    return name;
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter) {
    // The Qt service overrides GetOpenFileName; a test service that doesn't falls back to the
    // first name of its GetOpenFileNames.
    return current->GetOpenFileName(parent, caption, dir,
                                    filter + QStringLiteral(";;All Files (*)"));
}
} // namespace FileDialogs
