#include "EntryNames.h"
#include "FileNames.h"
#include "FileSystem.h"
#include "LangConsts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString PathFileName(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

void ArtistTitleFromName(const QString& fileName, QString* artist, QString* title) {
    // Shown texts: bytes that are not UTF-8 show as U+FFFD, not as escapes.
    const QString name = DisplayFileName(fileName);
    const qsizetype dash = name.indexOf('-');
    *artist = dash < 0 ? QString() : name.left(dash);
    if (artist->isEmpty()) *artist = LangText(SUnknownArtist);
    *title = dash < 0 ? name : name.mid(dash + 1);
    if (title->isEmpty()) *title = name;
}

void ArtistTitleFromPath(const QString& path, QString* artist, QString* title) {
    ArtistTitleFromName(NameWithoutExt(path), artist, title);
}

static bool statPath(const QString& path, TFileStat* st) {
    if (path.isEmpty()) return false;
    return StatPath(FileNameBytes(path).constData(), st);
}

bool PlainFileExists(const QString& path) {
    TFileStat st;
    return statPath(path, &st) && st.IsRegular;
}

bool LookUpFileStamp(const QString& path, int32_t* size, int32_t* date) {
    TFileStat st;
    if (!statPath(path, &st) || st.IsFolder) return false;
    *size = int32_t(uint32_t(uint64_t(st.Size) & 0xFFFFFFFFu));
    *date = PackDateTime(QDateTime::fromSecsSinceEpoch(st.ModifiedSecs));
    return true;
}

QString ResolvePlaylistPath(const QString& folder, const QString& path) {
    // An absolute path names its file whether or not it is there now, and a URL is no
    // file at all; only a relative path may live beside the playlist.
    if (path.isEmpty() || path.startsWith('/') || path.contains(QLatin1String("://"))) return path;
    const QString beside = folder + path;
    return PlainFileExists(beside) ? beside : path;
}

QString FolderOf(const QString& file) {
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

bool SplitArchiveMemberPath(const QString& path, QString* archive, QString* member) {
    // Found without regard to case but kept in the path's own case: Linux names are exact.
    const qsizetype at = path.indexOf(QLatin1String(".zip/"), 0, Qt::CaseInsensitive);
    if (at < 0) return false;
    if (archive) *archive = path.left(at + 4);
    if (member) *member = path.mid(at + 5);
    return true;
}

bool IsArchiveMemberPath(const QString& path) {
    return SplitArchiveMemberPath(path, nullptr, nullptr);
}
