// An archive of any bytes: its member list as the playlist shows it, and each member looked
// up and extracted by its own name, its "\" form and another case, under a small size limit.
#include "ArchiveEntries.h"
#include "CommonProc.h"
#include "TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString home = [] {
        const QString d = QDir::tempPath() + QString("/orv-fuzz-zip-%1/").arg(getpid());
        QDir().mkpath(d);
        AppDir = d;
        QFile f(d + "config.ini");
        if (f.open(QIODevice::WriteOnly)) f.write("[Options]\r\nZipMemberLimitMB=1\r\n");
        return d;
    }();
    const QString archive = home + "in.zip";
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    std::vector<TArchiveMember> members;
    if (ListArchiveMembers(archive, &members)) {
        const QString out = home + "out";
        int tried = 0;
        for (const TArchiveMember& m : members) {
            if (++tried > 8) break;
            QString backslashed = m.Name;
            backslashed.replace('/', '\\');
            for (const QString& name : {m.Name, backslashed, m.Name.toUpper()}) {
                QString error;
                if (ExtractFromZip(archive, name, out, &error)) {
                    // Only ever under its base name in the target folder, never past the limit.
                    const QFileInfo copy(out + "/" +
                                         QFileInfo(QString(name).replace('\\', '/')).fileName());
                    if (!copy.isFile() || copy.size() > ZipMemberLimit()) std::abort();
                }
            }
            CleanTempFolder();
        }
        for (const QFileInfo& fi : QDir(out).entryInfoList(QDir::Files | QDir::Hidden))
            QFile::remove(fi.absoluteFilePath());
        // Nothing may land beside the target folder.
        if (QDir(home).entryList(QDir::Files | QDir::Hidden).size() != 2) std::abort();
    }
    QFile::remove(archive);
    return 0;
}
