#pragma once
// The list of engine add-on registrations: which add-on module decodes which extensions,
// its label in the open-file filter, whether the program can run without it, and where
// its availability flag lives. The add-on loader fills the list at start-up, in its fixed
// order; the shared helpers and the stream creation read it.

#include <QString>
#include <QStringList>
#include <vector>

using TAddonExts = QStringList; // extensions without dot, lower case

struct TAddonRegistration {
    const bool* AvailableFlag = nullptr; // the loader module's own flag, read when used
    QString DllName;                     // the module's file name
    TAddonExts Extensions;               // may be empty
    QString FilterLabel;                 // "" for none; "@SName" names a language constant
    bool Required = false;

    bool available() const { return AvailableFlag && *AvailableFlag; }
};

using TAddonRegistrations = std::vector<TAddonRegistration>;

// Appends a registration (the extensions are copied).
void RegisterAddon(const bool* flag, const QString& dllName, const TAddonExts& extensions,
                   const QString& filterLabel, bool required);
// A copy of the registration list, in registration order.
TAddonRegistrations GetAddonRegistrations();
// The module names of every required registration whose flag is false, in order.
QStringList MissingRequiredAddons();
// Empties the list (the loader's finalisation, and tests).
void ClearAddonRegistrations();
