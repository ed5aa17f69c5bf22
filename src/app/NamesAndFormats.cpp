// Names, paths, number formatting and the program-wide values.
#include "CommonProc.h"
#include "FileSystem.h"
#include "LangConsts.h"
#include "ProcessInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <clocale>
#include <cmath>

// Set by InitCommon and ends with '/' from then on, so callers append file names directly.
QString AppDir;
QString AppVersion;

// Tries ORVESSA_HOME first, then the program's folder if it is writable, then the user data home
// plus "/orvessa"; the folder chosen is created if missing.
QString ComputeAppDir() {
    QString dir = qEnvironmentVariable("ORVESSA_HOME");
    if (dir.isEmpty()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        if (!programDir.isEmpty() && IsWritableFolder(QFile::encodeName(programDir).constData()))
            dir = programDir;
        else
            dir = QFile::decodeName(UserDataHome().c_str()) + "/orvessa";
    }
    QDir().mkpath(dir);
    // The folder is created before it is made absolute, and the slash is added last so the result
    // always ends in exactly one '/'.
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith('/')) dir += '/';
    return dir;
}

void InitCommon() {
    // VextSupported's list names VextAudio and VextVideo, so those two are built before it.
    VextAudio = BuildExtList("VextStreamsExt, VextModuleExt");
    VextVideo = BuildExtList("VextVideoExt, VextDVDVideoExt");
    BuildFileFilters();
    VextSupported = BuildExtList("VextPlExt, VextAudio, VextVideo, VextArchiveExt");
    AppVersion = QString("%1.%2").arg(ORVESSA_VERSION_MAJOR).arg(ORVESSA_VERSION_MINOR);
    AppDir = ComputeAppDir();
}

// Only the file name is searched, so a dot in a folder does not count: "/a.b/c" gives "" and
// "x/Song.MP3" gives ".mp3".
QString LowerExt(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Everything after the last '/' up to the last dot: "a/b.c.mp3" gives "b.c"; a name with no dot is
// returned whole.
QString NameWithoutExt(const QString& path) {
    QString name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

// Both split at the first '-' and keep spaces: "Artist - Title.mp3" gives "Artist " here and "
// Title" below; without a dash the artist is "" and the title is the whole name.
QString ArtistFromFileName(const QString& path) {
    const QString name = NameWithoutExt(path);
    const qsizetype dash = name.indexOf('-');
    return dash < 0 ? QString() : name.left(dash);
}

QString TitleFromFileName(const QString& path) {
    const QString name = NameWithoutExt(path);
    const qsizetype dash = name.indexOf('-');
    return dash < 0 ? name : name.mid(dash + 1);
}

// The path is tried as given, then glued to base with no separator added; when neither is an
// existing file, path comes back unchanged.
QString ResolveRelativePath(const QString& base, const QString& path) {
    if (QFileInfo(path).isFile()) return path;
    if (QFileInfo(base + path).isFile()) return base + path;
    return path;
}

bool StartsWithText(const QString& text, const QString& prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Gives "" both when sub is absent and when it ends the text.
QString TextAfter(const QString& sub, const QString& text) {
    const qsizetype at = text.indexOf(sub);
    return at < 0 ? QString() : text.mid(at + sub.size());
}

int CountOccurrences(const QString& sub, const QString& text) {
    // Without this guard the loop would never end, since an empty sub is always contained and
    // TextAfter returns the text unchanged.
    if (sub.isEmpty()) return 0;
    int count = 0;
    QString rest = text;
    // Counts occurrences that do not overlap: "aa" in "aaaa" gives 2.
    while (rest.contains(sub)) {
        ++count;
        rest = TextAfter(sub, rest);
    }
    return count;
}

int StrToIntNoHex(const QString& text) {
    // Any '$' refuses the text, so "$1F" gives -1; otherwise only base-10 after trimming, and -1
    // on any parse failure.
    if (text.contains('$')) return -1;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : -1;
}

QString UniqueName(const QString& prefix) {
    // Id128 gives 32 hex digits without braces or dashes, so "tmp" becomes "tmp_" followed by 32
    // upper-case hex digits.
    return prefix + "_" + QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString FormatDuration(int64_t milliseconds) {
    // Numbers are formatted with "." whatever the user's locale says; set it once for the
    // whole process, as later formatting relies on it too.
    std::setlocale(LC_NUMERIC, "C");
    // From one second up, seconds with two decimals: 1500 gives "1.50 s"; below that, 999 gives
    // "999 ms".
    if (milliseconds >= 1000) return QString::asprintf("%.2f s", milliseconds / 1000.0);
    return QString::asprintf("%d ms", int(milliseconds));
}

QString FormatSize(double bytes) {
    // Non-finite, zero and negative sizes all give "0Ko"; each larger unit is 1024 of the last, so
    // 1536 gives "1.5Ko".
    if (!std::isfinite(bytes) || bytes <= 0) return "0Ko";
    if (bytes < 1024) return QString::number(int64_t(bytes)) + " " + LangText(SBytes);
    if (bytes < 1048576.0) return QString::asprintf("%.1fKo", bytes / 1024);
    if (bytes < 1073741824.0) return QString::asprintf("%.1fMo", bytes / 1048576.0);
    if (bytes < 1099511627776.0) return QString::asprintf("%.2fGo", bytes / 1073741824.0);
    return QString::asprintf("%.2fTo", bytes / 1099511627776.0);
}

QString FormatSize(int64_t bytes) {
    return FormatSize(double(bytes));
}

QString GetFileVersionText(const QString& file) {
    // Our program files carry no version resource; only the running program knows its own.
    if (QFileInfo(file).exists() &&
        QFileInfo(file).canonicalFilePath() ==
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return QString("%1.%2.%3")
            .arg(ORVESSA_VERSION_MAJOR)
            .arg(ORVESSA_VERSION_MINOR)
            .arg(ORVESSA_VERSION_PATCH);
    // Every file other than the running program, and any missing file, gets "0.0.0".
    return "0.0.0";
}

bool IsDarkColor(uint32_t colour) {
    // The low byte is red, then green, then blue; dark when the weighted brightness is under half:
    // pure blue 0xFF0000 weighs 0.114 and is dark, 0x00FFFF weighs 0.886 and is not.
    const double r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return 1 - (0.299 * r + 0.587 * g + 0.114 * b) / 255 > 0.5;
}

int32_t PackDateTime(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Date word: years since 1980 in 7 bits, month in 4, day in 5; time word: hour in 5, minute in
    // 6, seconds halved in 5. Example 2000-01-02 03:04:06 gives date 10274 and time 6275, with the
    // date in the high 16 bits.
    const uint32_t date =
        uint32_t((d.year() - 1980) & 0x7F) << 9 | uint32_t(d.month()) << 5 | uint32_t(d.day());
    const uint32_t time =
        uint32_t(t.hour()) << 11 | uint32_t(t.minute()) << 5 | uint32_t(t.second() / 2);
    return int32_t(date << 16 | time);
}

bool IsElevated() {
    return IsElevatedUser();
}
