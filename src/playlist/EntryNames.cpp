#include "EntryNames.h"
#include "LangConsts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

QString PathFileName(const QString& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

void ArtistTitleFromName(const QString& name, QString* artist, QString* title) {
    const qsizetype dash = name.indexOf('-');
    *artist = dash < 0 ? QString() : name.left(dash);
    if (artist->isEmpty()) *artist = LangText(SUnknownArtist);
    *title = dash < 0 ? name : name.mid(dash + 1);
    if (title->isEmpty()) *title = name;
}

void ArtistTitleFromPath(const QString& path, QString* artist, QString* title) {
    ArtistTitleFromName(NameWithoutExt(path), artist, title);
}

static bool statPath(const QString& path, struct stat* st) {
    if (path.isEmpty()) return false;
    return ::stat(QFile::encodeName(path).constData(), st) == 0;
}

bool PlainFileExists(const QString& path) {
    struct stat st;
    return statPath(path, &st) && S_ISREG(st.st_mode);
}

bool LookUpFileStamp(const QString& path, int32_t* size, int32_t* date) {
    struct stat st;
    if (!statPath(path, &st) || S_ISDIR(st.st_mode)) return false;
    *size = int32_t(uint32_t(uint64_t(st.st_size) & 0xFFFFFFFFu));
    *date = PackDateTime(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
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
