/*
 * Lists the files in a ZIP archive with libzip, filters member names by extension, and makes
 * temporary copies of members to play from. Both extraction routes write to TempFolder() under the
 * last part of the entry's path, so members of different archives with the same file name share
 * one copy path. The synchronous route deletes the copy when extraction fails; the asynchronous
 * route deletes any older copy before it starts.
 */
#include "ArchiveEntries.h"
#include "FileNames.h"
#include "EntryNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <zip.h>

bool ListArchiveMembers(const QString& archive, std::vector<TArchiveMember>* members) {
    // The output is cleared first, so a failed open returns false with an empty list.
    members->clear();
    int err = 0;
    // err receives libzip's error code, but only the null handle is acted on.
    zip_t* za = zip_open(FileNameBytes(archive).constData(), ZIP_RDONLY, &err);
    if (!za) return false;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry whose stat fails or that has no name is skipped, and the rest of the listing
        // goes on.
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        QString name = QString::fromUtf8(st.name);
        if (name.endsWith('/')) continue; // a folder
        TArchiveMember m;
        m.Name = name;
        // A missing size or time becomes 0, and the member is still listed.
        m.Size = (st.valid & ZIP_STAT_SIZE) ? int64_t(st.size) : 0;
        m.Date =
            (st.valid & ZIP_STAT_MTIME) ? PackDateTime(QDateTime::fromSecsSinceEpoch(st.mtime)) : 0;
        members->push_back(m);
    }
    zip_close(za);
    return true;
}

bool IsAcceptedArchiveMember(const QString& name) {
    // The combined list from its third entry on: every playable and archive extension and
    // ".m3u", but not the own format or PLS.
    const QString ext = LowerExt(name);
    // The extension keeps its leading dot, which mid(1) strips; one shorter than two characters
    // has nothing after the dot.
    if (ext.size() < 2) return false;
    const QStringView bare = QStringView(ext).mid(1);
    if (bare == QLatin1String("m3u")) return true;
    for (const QStringList* list : {&VextAudio, &VextVideo, &VextArchiveExt})
        if (list->contains(bare)) return true;
    return false;
}

QString ZipTempFileName(const TPlaylistItem& entry) {
    return TempFolder() + PathFileName(entry.Filename());
}

QString ExtractZipTempFile(const TPlaylistItem& entry) {
    const QString target = ZipTempFileName(entry);
    QString archive, member;
    // When the path names no archive member, nothing is extracted but the target path is still
    // returned.
    if (!SplitArchiveMemberPath(entry.Filename(), &archive, &member)) return target;
    // Removing the target on failure keeps an older copy of the same name from being played in its
    // place.
    if (!ExtractFromZip(archive, member, TempFolder())) RemoveFileByName(target);
    return target;
}

std::unique_ptr<TZipExtraction> StartZipTempExtraction(const TPlaylistItem& entry,
                                                       QObject* context,
                                                       TZipExtraction::TDone done) {
    QString archive, member;
    if (!SplitArchiveMemberPath(entry.Filename(), &archive, &member)) return nullptr;
    // A copy left from an earlier extraction must not pass for this one if it fails.
    RemoveFileByName(ZipTempFileName(entry));
    return std::make_unique<TZipExtraction>(archive, member, TempFolder(), context,
                                            std::move(done));
}
