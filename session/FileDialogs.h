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
} // namespace FileDialogs
