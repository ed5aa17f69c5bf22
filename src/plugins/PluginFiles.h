#pragma once
// Finding plug-in files on disk and finding a stored choice again in the lists built from them.
// No add-on and no window: the DSP and visualisation pages build their lists from here.

#include <QList>
#include <QString>
#include <QStringList>

struct TPluginFile {
    QString name; // the file (or folder) name the list shows
    QString path; // full path
    QString key;  // what a stored choice keeps: the path relative to its root folder
};

// Depth first from `root`: in each folder first its entries matching `nameFilters` (by name),
// then each subfolder (by name). Folders reached through links are followed once only (a
// link loop ends) and the walk goes no deeper than `maxDepth` folders below the root.
// `wantFolders`: the matches are folders (preset packs) instead of files.
QList<TPluginFile> FindPluginFiles(const QString& root, const QStringList& nameFilters,
                                   int maxDepth = 8, bool wantFolders = false);

// The DSP plug-ins: `AppDir`/Plugins/ first, then each folder of a LADSPA_PATH value
// (":"-separated); a file reachable from two roots is listed once. Keys of files outside
// Plugins/ are their full paths.
QList<TPluginFile> DspPluginFiles(const QString& appDir, const QString& ladspaPath);

// The row a stored choice names in `keys`: with a stored key, its row (-1 when it is gone);
// without one (old settings kept positions only), the stored position when in range; else -1.
int FindStoredRow(const QStringList& keys, const QString& storedKey, int storedPos);

QStringList KeysOf(const QList<TPluginFile>& files);
