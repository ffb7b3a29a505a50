#pragma once

#include <QString>

// Opens a file or an address with the desktop's default handler. A local
// path must exist. True when the desktop accepted it.
bool ShellOpen(const QString& target);

// "<program folder>/Help/index.html".
QString HelpPagePath();
// Opens the help page; "Could not open <%s>" through ErrorBox when that
// fails. A call made while another is in progress does nothing.
void OpenHtmlHelp();
