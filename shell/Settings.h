#pragma once

// Keys and defaults of the settings store (QSettings under "Local
// AppWizard-Generated Applications" / "Orvanta").
namespace Settings {
inline constexpr const char* RecentFileSection = "Recent File List";
inline constexpr const char* RecentFileEntry = "File%1"; // 1 .. 8
// The address the About box links to.
inline constexpr const char* HomePage = "About/HomePage";
inline constexpr const char* HomePageDefault = "https://www.example.org/orvanta/";
inline constexpr const char* ShowToolbar = "Frame/ShowToolbar";
inline constexpr const char* ShowStatusBar = "Frame/ShowStatusBar";
inline constexpr const char* MainGeometry = "Frame/Geometry";
inline constexpr const char* ShowDebugToolbar = "Frame/ShowDebugToolbar";
} // namespace Settings
