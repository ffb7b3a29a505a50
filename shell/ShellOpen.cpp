/*
 * Hands files and addresses to the desktop's default handler. It also opens the help page from the
 * program's folder and shows an error box when that fails.
 */
#include "shell/ShellOpen.h"

#include "session/MessageService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

bool ShellOpen(const QString& target) {
    if (target.isEmpty()) return false;
    const QUrl asUrl(target, QUrl::StrictMode);
    QUrl url;
    // A scheme of a single letter is treated as a path, so a drive path such as C:/x, which parses
    // as a URL, still goes the file route.
    if (asUrl.isValid() && asUrl.scheme().size() > 1) {
        url = asUrl;
        // file: URLs are checked like plain paths, so a missing local file fails before the
        // desktop is asked.
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return false;
    } else {
        if (!QFileInfo::exists(target)) return false;
        // A relative path is resolved against the current directory before it becomes a file URL.
        url = QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    }
    return QDesktopServices::openUrl(url);
}

QString HelpPagePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help/index.html"));
}

void OpenHtmlHelp() {
    // The static flag drops any call that arrives before the call in progress has returned.
    static bool inProgress = false;
    if (inProgress) return;
    inProgress = true;
    const QString path = HelpPagePath();
    if (!ShellOpen(path)) ErrorBox(QStringLiteral("Could not open <%1>").arg(path));
    inProgress = false;
}
