#pragma once
// Records every window exchanges, the extension lists and file filters, and the small
// procedures used across the program.

#include <QString>
#include <QStringList>
#include <cstdint>

class QIODevice;

struct TPlaylistItem {
    QString fArtist;
    QString fTitle;
    QString fAlbum;
    QString fGenre;
    QString fYear;
    QString fTrack;
    QString fFilename;       // path, URL, or "archive.zip/member/path" for a ZIP member
    QString fExtension;      // lower case, with its dot
    int32_t fSongLenght = 0; // whole seconds, 0 until read
    int32_t fSize = 0;       // low 32 bits of the byte size
    int32_t fDate = 0;       // packed date-time, see PackDateTime
    bool fIsZip = false;
    bool fHaveTag = false;
    bool fShufflePlayed = false;
};
using pPlaylistItem = TPlaylistItem*;

struct TTagItem {
    QString fTitle;
    QString fArtist;
    QString fAlbum;
    QString fGenre;
    QString fTrack;
    QString fYear;
};
using pTagItem = TTagItem*;

using TFFTData = float[1025];
using TWaveData = uint32_t[2049];
using TStringArray = QStringList;

// ---- program-wide values (InitCommon) ----
extern QString AppDir; // with a trailing "/"
extern QString AppVersion;
extern QStringList VextPlExt, VextStreamsExt, VextModuleExt, VextVideoExt, VextDVDVideoExt,
    VextArchiveExt, VextAudio, VextVideo, VextSupported;
extern QString FilterPlayable, FilterPlaylists, FilterSupported, FilterSubtitles;

void InitCommon();
TStringArray BuildExtList(const QString& specText);
void BuildFileFilters();
void ApplyAddonAvailability();
void RemoveFromList(QStringList& list, const QString& text);

// The program's data folder: ORVESSA_HOME when set, else the program's folder when it is
// writable, else $XDG_DATA_HOME/orvessa. Always ends with "/".
QString ComputeAppDir();

// ---- file-kind tests ----
bool IsPlaylistFile(const QString& path);
bool IsAudioFile(const QString& path);
bool IsVideoFile(const QString& path);
bool IsDvdFile(const QString& path);
bool IsArchiveFile(const QString& path);
bool IsSupportedFile(const QString& path);
bool IsUrl(const QString& text);

// ---- names and paths ----
QString LowerExt(const QString& path);
QString NameWithoutExt(const QString& path);
QString ArtistFromFileName(const QString& path);
QString TitleFromFileName(const QString& path);
QString ResolveRelativePath(const QString& base, const QString& path);
bool StartsWithText(const QString& text, const QString& prefix);
QString TextAfter(const QString& sub, const QString& text);
int CountOccurrences(const QString& sub, const QString& text);
int StrToIntNoHex(const QString& text);
QString UniqueName(const QString& prefix);

// ---- formatting ----
QString FormatDuration(int64_t milliseconds);
QString FormatSize(double bytes);
QString FormatSize(int64_t bytes);
QString GetFileVersionText(const QString& file);
bool IsDarkColor(uint32_t colour); // 0x00BBGGRR
// Packs a time into the 32-bit date-time form of fDate (local time).
int32_t PackDateTime(const class QDateTime& dt);

// ---- text input and output ----
void WriteUtf8String(QIODevice& stream, const QString& text);
QString ReadUtf8String(QIODevice& stream); // empty on a negative or impossible count
void WriteUtf8Line(QIODevice& stream, const QString& text);
// Throws std::runtime_error when the file cannot be opened.
QString ReadUtf8File(const QString& file);
void LoadTextAutoDetect(QStringList& list, const QString& file);
bool IsValidUtf8(const QByteArray& bytes);
QString DecodeWindows1252(const QByteArray& bytes);

// ---- system ----
bool IsElevated();
bool ExtractFromZip(const QString& archive, const QString& member, const QString& folder);
void CleanTempFolder();
QString TempFolder(); // AppDir + "Temp/"

// ---- small values ----
inline void ClampInt(int min, int& variable, int max) {
    if (variable < min) variable = min;
    if (variable > max) variable = max;
}
inline void EnsureInRange(int min, int& variable, int max, int def) {
    if (variable < min || variable > max) variable = def;
}
inline int CompareInt(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- logging ----
// Adds "[date time]: text" to the debug window and "Orvessa: text" to standard error.
// Safe from any thread.
void LogDebug(const QString& text);
void LogLoadingTime(const QString& label, double milliseconds);
// The debug window installs itself here; it receives the finished "[...]: ..." line.
using TLogSink = void (*)(const QString& line);
void SetLogSink(TLogSink sink);
