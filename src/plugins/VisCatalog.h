#pragma once
// What the visualisation page lists: projectM preset packs (folders of presets under
// VisPlugins/ and the system's preset folder) or plug-in libraries of our own ABI (under
// VisPlugins/), and what each offers, read once and kept.

#include "PluginFiles.h"

#include <QString>
#include <QStringList>

// The system's projectM presets (each subfolder a pack).
inline const char* const kSystemPresetFolder = "/usr/share/projectM/presets";

// The entries of a kind, in list order: under `appDir`/VisPlugins/ first (keys relative to
// it), then the packs of `systemPresets` (keys their full paths). Kind 0 lists nothing.
QList<TPluginFile> VisPluginFiles(int kind, const QString& appDir,
                                  const QString& systemPresets = kSystemPresetFolder);

struct TVisEntryInfo {
    bool usable = false;
    QString description; // a pack: its name and preset count; a library: its name
    QStringList modules;
};
// From a cache keyed by path, size and time of change: a library is loaded (and a pack
// listed) once, not every time the page is shown.
TVisEntryInfo VisEntryInfo(int kind, const QString& path);
// How many entries were read rather than taken from the cache.
int VisEntryReads();
