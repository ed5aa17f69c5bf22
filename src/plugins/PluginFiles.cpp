/*
 * Walks plug-in folders depth first into TPluginFile lists and maps a stored choice back to a row
 * in them. Walk records the canonical path of each folder it enters, so a link loop or two links
 * to one folder are read once, and DspPluginFiles deduplicates files across roots the same way.
 * Keys start as paths relative to the walk's root; DspPluginFiles switches those from LADSPA_PATH
 * folders to full paths.
 */
#include "PluginFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

void Walk(const QString& folder, const QDir& root, const QStringList& filters, int depth,
          int maxDepth, bool wantFolders, QSet<QString>& visited, QList<TPluginFile>& out) {
    // An empty canonical path means the folder does not exist or a link dangles, so it is skipped.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || visited.contains(real)) return;
    visited.insert(real);
    const QDir dir(folder);
    // With wantFolders the filters match subfolder names, and a matching folder is still descended
    // into below.
    const QDir::Filters kind = wantFolders ? QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files;
    for (const QFileInfo& f : dir.entryInfoList(filters, kind, QDir::Name)) {
        if (!wantFolders && !f.isFile()) continue; // a dangling link or a special file
        out.append({f.fileName(), f.absoluteFilePath(), root.relativeFilePath(f.absoluteFilePath())});
    }
    // Depth counts levels below the root: with maxDepth 2, folders at depths 0, 1 and 2 list their
    // entries, and no folder at depth 2 is entered further.
    if (depth >= maxDepth) return;
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        Walk(sub.absoluteFilePath(), root, filters, depth + 1, maxDepth, wantFolders, visited, out);
}

} // namespace

QList<TPluginFile> FindPluginFiles(const QString& root, const QStringList& nameFilters,
                                   int maxDepth, bool wantFolders) {
    QList<TPluginFile> out;
    if (root.isEmpty() || !QFileInfo(root).isDir()) return out;
    QSet<QString> visited;
    Walk(root, QDir(root), nameFilters, 0, maxDepth, wantFolders, visited, out);
    return out;
}

QList<TPluginFile> DspPluginFiles(const QString& appDir, const QString& ladspaPath) {
    // Plugins/ is walked first, so a file also reachable through LADSPA_PATH keeps its relative
    // key.
    QList<TPluginFile> out = FindPluginFiles(QDir(appDir).filePath("Plugins"), {"*.so"});
    QSet<QString> seen;
    for (const TPluginFile& f : out)
        seen.insert(QFileInfo(f.path).canonicalFilePath());
    for (const QString& folder : ladspaPath.split(':', Qt::SkipEmptyParts)) {
        for (TPluginFile f : FindPluginFiles(folder, {"*.so"}, 2)) {
            const QString real = QFileInfo(f.path).canonicalFilePath();
            if (seen.contains(real)) continue;
            seen.insert(real);
            f.key = f.path;
            out.append(f);
        }
    }
    return out;
}

int FindStoredRow(const QStringList& keys, const QString& storedKey, int storedPos) {
    // A stored name that is gone means the plug-in is gone: another one at its old place
    // is not the user's choice.
    if (!storedKey.isEmpty()) return int(keys.indexOf(storedKey));
    // Example: with three keys, storedPos 2 gives row 2 and storedPos 3 gives -1.
    return storedPos >= 0 && storedPos < keys.size() ? storedPos : -1;
}

QStringList KeysOf(const QList<TPluginFile>& files) {
    QStringList keys;
    for (const TPluginFile& f : files)
        keys << f.key;
    return keys;
}
