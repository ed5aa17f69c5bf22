#pragma once
// Language constants of the update check and its dialog.
#include "Lang.h"

ORV_LANG(SNoNewVersion, "No new version available.");
ORV_LANG(SCouldNotCheckForUpdates, "Could not check for updates.");
ORV_LANG(SUpdateDialogMessage, "Version %s is available. \r\nYour version: %s");
ORV_LANG(SUpdateChangelogUnavailable, "Changelog not available");
