#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file dialogs of the program go through here, so that tests can answer
// them. The filter of source files is "8085 Files (*.85)".
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // Empty list or string: cancelled.
    virtual QStringList GetOpenFileNames(QWidget* parent, const QString& caption,
                                         const QString& dir, const QString& filter) = 0;
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption,
                                    const QString& suggested, const QString& filter) = 0;
    // One file to read; by default the first of GetOpenFileNames.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
        return GetOpenFileNames(parent, caption, dir, filter).value(0);
    }
};

namespace FileDialogs {
inline constexpr const char* SourceFilter = "8085 Files (*.85)";
inline constexpr const char* SourceExtension = ".85";

IFileDialogs& Service();
// Installs a replacement (nullptr restores the real dialogs). Not owned.
void SetService(IFileDialogs* service);

QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir);
// Adds ".85" to a name chosen without an extension.
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggested);

// Exports and Intel HEX files: filter is one "Name (*.ext)" entry, offered
// with "All Files (*)"; a name chosen without an extension gets extension.
QString GetExportFileName(QWidget* parent, const QString& caption, const QString& suggested,
                          const QString& filter, const QString& extension);
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
inline constexpr const char* ListingFilter = "Listing Files (*.lst)";
inline constexpr const char* IntelHexFilter = "Intel HEX Files (*.hex *.ihx)";
inline constexpr const char* BinaryFilter = "Binary Files (*.bin)";
} // namespace FileDialogs
