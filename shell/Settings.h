#pragma once

class QString;

// Keys and defaults of the settings store (QSettings under the organisation
// "Orvanta" and the application "Orvanta": ~/.config/Orvanta/Orvanta.conf).
namespace Settings {
inline constexpr const char* Organisation = "Orvanta";
inline constexpr const char* ApplicationName = "Orvanta";
// Where earlier versions kept the store.
inline constexpr const char* OldOrganisation = "Local AppWizard-Generated Applications";

inline constexpr const char* RecentFileSection = "Recent File List";
inline constexpr const char* RecentFileEntry = "File%1"; // 1 .. 8
// The address the About box links to; without one, the installed help page.
inline constexpr const char* HomePage = "About/HomePage";
inline constexpr const char* ShowToolbar = "Frame/ShowToolbar";
inline constexpr const char* ShowStatusBar = "Frame/ShowStatusBar";
inline constexpr const char* MainGeometry = "Frame/Geometry";
inline constexpr const char* ShowDebugToolbar = "Frame/ShowDebugToolbar";

// Names the application's store and, when it does not exist yet, takes over
// the settings of the store earlier versions kept. Before any QSettings is
// made; QApplication must exist.
void UseStore();
// Copies oldFile to newFile when newFile does not exist and oldFile does;
// true when it copied. The old file stays for an older version.
bool TakeOver(const QString& oldFile, const QString& newFile);
} // namespace Settings
