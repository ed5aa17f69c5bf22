/*
 * Builds the visualisation page's entry lists and caches what each entry offers. For projectM,
 * preset folders under VisPlugins/ come first and system folders follow unless their canonical
 * path is already listed; for own-ABI plug-ins, only the .so files under VisPlugins/ count.
 * VisEntryInfo rereads an entry through the add-on or InspectVisPlugin only when its kind, size or
 * modification time differs from the cached values, and gReads counts those rereads.
 */
#include "VisCatalog.h"

#include "AddonLoader.h"
#include "AddonVis.h"
#include "VisHost.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

const QStringList kPresetFilters{"*.milk", "*.prjm"};

bool HoldsPresets(const QString& folder) {
    // Only the folder itself is checked; presets in its subfolders do not count.
    return !QDir(folder).entryList(kPresetFilters, QDir::Files).isEmpty();
}

// Preset folders below `root`, depth first as the walk finds them.
QList<TPluginFile> Packs(const QString& root, bool keysAbsolute) {
    QList<TPluginFile> out;
    // Empty filters match every subfolder name down to four levels, and only folders holding
    // presets directly are kept.
    for (TPluginFile f : FindPluginFiles(root, {}, 4, true)) {
        if (!HoldsPresets(f.path)) continue;
        if (keysAbsolute) f.key = f.path;
        out.append(f);
    }
    return out;
}

struct TCached {
    qint64 size = -1;
    QDateTime changed;
    int kind = -1;
    TVisEntryInfo info;
};
QHash<QString, TCached> gCache;
int gReads = 0;

TVisEntryInfo Read(int kind, const QString& path) {
    ++gReads;
    TVisEntryInfo info;
    if (kind == kVisKindProjectM) {
        // Without the add-on the entry stays unusable, with no description and no modules.
        if (!VisAvailable || !VisAddon.PluginInfoLoad) return info;
        info.usable = VisAddon.PluginInfoLoad(QFile::encodeName(path).constData());
        info.description = QString::fromUtf8(VisAddon.PluginInfoGetName());
        const uint32_t n = VisAddon.PluginInfoGetModuleCount();
        for (uint32_t i = 0; i < n; ++i)
            info.modules << QString::fromUtf8(VisAddon.PluginInfoGetModuleName(i));
    } else if (kind == kVisKindOwn) {
        const TVisPluginInfo p = InspectVisPlugin(path);
        // InspectVisPlugin substitutes the file name for an empty name, so any library with an
        // accepted descriptor counts as usable.
        info.usable = !p.name.isEmpty();
        info.description = p.name;
        info.modules = p.modules;
    }
    return info;
}

} // namespace

QList<TPluginFile> VisPluginFiles(int kind, const QString& appDir, const QString& systemPresets) {
    const QString own = QDir(appDir).filePath("VisPlugins");
    if (kind == kVisKindOwn) return FindPluginFiles(own, {"*.so"});
    if (kind != kVisKindProjectM) return {};
    QList<TPluginFile> out = Packs(own, false);
    QSet<QString> seen;
    for (const TPluginFile& f : out)
        seen.insert(QFileInfo(f.path).canonicalFilePath());
    QList<TPluginFile> system = Packs(systemPresets, true);
    // The system root itself becomes the first system entry when it holds presets directly, keyed
    // by its full path like the packs below it.
    if (HoldsPresets(systemPresets)) {
        const QFileInfo root(systemPresets);
        system.prepend({root.fileName(), root.absoluteFilePath(), root.absoluteFilePath()});
    }
    for (const TPluginFile& f : system)
        if (!seen.contains(QFileInfo(f.path).canonicalFilePath())) out.append(f);
    return out;
}

TVisEntryInfo VisEntryInfo(int kind, const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists()) return {};
    // A new path gets a default entry with size -1, which no existing file reports, so its first
    // call always reads.
    TCached& c = gCache[path];
    // A folder's time changes when presets come or go; a library's with a new build.
    if (c.kind != kind || c.size != fi.size() || c.changed != fi.lastModified()) {
        c.kind = kind;
        c.size = fi.size();
        c.changed = fi.lastModified();
        c.info = Read(kind, path);
    }
    return c.info;
}

int VisEntryReads() {
    return gReads;
}
