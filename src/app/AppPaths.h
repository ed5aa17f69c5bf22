#pragma once
// The program-wide values set once at start-up: data folder and version.

#include <QString>

extern QString AppDir; // with a trailing "/"
extern QString AppVersion;

// Builds the extension lists and file filters, then sets AppVersion and AppDir.
void InitCommon();

// The program's data folder: ORVESSA_HOME when set, else the program's folder when it is
// writable, else $XDG_DATA_HOME/orvessa. Always ends with "/".
QString ComputeAppDir();
