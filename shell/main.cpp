/*
 * Starts the program: answers --help and --version without any window system. Otherwise it builds
 * the QApplication, selects the settings store and application identity, and hands the remaining
 * arguments to Application::InitInstance before entering the event loop.
 */
#include "shell/Application.h"
#include "shell/Settings.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char kHelp[] = "Usage: orvanta [--no-splash] [FILE.85...]\n"
                     "Orvanta: write, assemble and debug Intel 8085 assembly programs.\n"
                     "\n"
                     "  FILE.85...   open these source files, each in its own window\n"
                     "               (without one, a new document)\n"
                     "  --no-splash  start without the splash picture\n"
                     "  --help       print this help and exit\n"
                     "  --version    print the version and exit\n"
                     "\n"
                     "Qt's standard options such as -platform NAME and -style NAME are accepted.\n";

// --help and --version are answered before QApplication exists, so that they
// work without a display. Other arguments go to InitInstance untouched.
bool AnswerInfoOption(int argc, char** argv) {
    // The first of the two options in argument order wins, wherever it stands; e.g. "FILE.85
    // --version" prints the version and opens nothing.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // ORVANTA_VERSION must expand to a string literal, since it is joined to the
            // neighbouring literals at compile time.
            std::fputs("Orvanta " ORVANTA_VERSION "\n", stdout);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (AnswerInfoOption(argc, argv)) return 0;

    QApplication application(argc, argv);
    Settings::UseStore();
    QApplication::setApplicationVersion(QLatin1String(Application::Version));
    QApplication::setDesktopFileName(QStringLiteral("orvanta"));

    Application app;
    // QApplication has already removed the Qt options it handles, and mid(1) drops the program
    // name; a failed start exits with status 1 without entering the event loop.
    if (!app.InitInstance(QApplication::arguments().mid(1))) return 1;
    return QApplication::exec();
}
