// Extension lists, file filters and the file-kind tests built on them.
#include "AddonRegistry.h"
#include "CommonProc.h"
#include "Lang.h"
#include "LangConsts.h"

#include <QFileInfo>
#include <QUrl>

QStringList VextPlExt{"opl", "pls", "m3u"};
QStringList VextStreamsExt{"mp1",  "mp2",  "mp3", "wav",  "ogg", "mp+", "mpp",  "mpc",
                           "aiff", "aif",  "wma", "midi", "mid", "rmi", "kar",  "flac",
                           "cda",  "ofr",  "ofs", "wv",   "spx", "au",  "snd",  "mac",
                           "ape",  "alac", "aac", "m4a",  "ac3", "tta", "opus", "adx"};
QStringList VextModuleExt{"xm", "it", "mod", "mo3", "s3m", "mtm", "umx"};
QStringList VextVideoExt{"avi", "mpg",  "mpeg", "mp4", "mov", "asf",
                         "wmv", "webm", "flv",  "mkv", "dat"};
QStringList VextDVDVideoExt{"vob", "aob", "ifo"};
QStringList VextArchiveExt{"zip"};
// These start empty here; ApplyAddonAvailability takes out of VextAudio the extensions of every
// unavailable add-on.
QStringList VextAudio, VextVideo, VextSupported;
QString FilterPlayable, FilterPlaylists, FilterSupported, FilterSubtitles;

// Appends whole lists in the table's order, not in the order the names appear in specText, and
// keeps duplicates. For example, "VextArchiveExt, VextPlExt" gives "opl", "pls", "m3u", "zip". The
// match ignores case, and an empty specText gives an empty list.
TStringArray BuildExtList(const QString& specText) {
    // The order is fixed; a name is picked up wherever it occurs as a substring, so
    // "VextVideoExt" also brings in the current VextVideo list.
    const std::pair<const char*, const QStringList*> lists[] = {
        {"VextPlExt", &VextPlExt},
        {"VextAudio", &VextAudio},
        {"VextStreamsExt", &VextStreamsExt},
        {"VextModuleExt", &VextModuleExt},
        {"VextVideo", &VextVideo},
        {"VextVideoExt", &VextVideoExt},
        {"VextDVDVideoExt", &VextDVDVideoExt},
        {"VextArchiveExt", &VextArchiveExt}};
    TStringArray result;
    for (const auto& [name, list] : lists)
        if (specText.contains(QLatin1String(name), Qt::CaseInsensitive)) result += *list;
    return result;
}

// Builds the filter texts from scratch, so their labels follow the current language. It then
// removes the unavailable add-ons' parts, so calling it again restores the full text before
// pruning anew.
void BuildFileFilters() {
    // Labels and pattern lists alternate, separated by "|". ApplyAddonAvailability looks for a
    // group as the exact text "label|*.a;*.b|", so each group's patterns must keep the order of
    // its registration's extensions.
    FilterPlayable =
        LangText(SPlayableFiles) + "|*.wav;*.wma;" +
        "*.aiff;*.aif;*.mp1;*.mp2;*.mp3;*.ogg;*.xm;*.it;*.mod;*.mo3;*.mtm;*.s3m;" +
        "*.umx;*.mpc;*.mpp;*.mp+;*.flac;*.cda;*.midi;*.mid;*.rmi;*.kar;*.ofr;*.ofs;" +
        "*.wv;*.spx;*.snd;*.au;*.ape;*.mac;*.aac;*.alac;*.opus;*.adx;*.m4a;" +
        "*.ac3;*.tta;*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.asf;*.wmv;*.vob;*.aob;*.ifo;" +
        "*.webm;*.flv;*.mkv;*.dat;*.zip|" + LangText(SStreams) + "|*.wav;*.mp1;*.mp2;*.mp3;*.ogg|" +
        LangText(SModules) + "|*.xm;*.it;*.mod;*.mo3;*.mtm;*.s3m;*.umx|" +
        "MusePack|*.mp+;*.mpc;*.mpp|" + LangText(SMidis) + "|*.midi;*.mid;*.kar|" +
        "Aiff|*.aiff;*.aif|Wma|*.wma|Flac|*.flac|" + LangText(SCDMusic) + "|*.cda|" +
        "OptimFrog|*.ofr;*.ofs|WavePack|*.wv|Speex|*.spx|Sun File|*.snd;*.au|" +
        "Monkey's|*.mac;*.ape|Apple Lossless Audio|*.aac;*.ac3;*.alac;*.m4a|" +
        "Opus Audio File|*.opus|CRI ADX|*.adx|" +
        "True Audio File|*.tta|Audio-video interleaved (*.avi)|*.avi|Motion Picture " +
        "Experts Group (*.mpg, *.mpeg, *.mp4)|*.mpg;*.mpeg;*.mp4|Quicktime Movie (*.mov)|*" +
        ".mov|Advanced Streaming Format(*.asf)|*.asf|Windows Media Video files" +
        "(*.wmv)|*.wmv|DVD Video Object files (*.vob)|*.vob|DVD Audio Object files" +
        "(*.aob)|*.aob|DVD Information files (*.ifo)|*.ifo|" +
        "Other video file(*.webm, *.flv, *.mkv)|*.webm;*.flv;*.mkv|" +
        "Video CD files (*.dat)|*.dat|" + LangText(SCompressedAudio) + "|*.zip";
    FilterPlaylists =
        LangText(SOrvessaPlaylist) + "(*.opl)|*.opl|PLS" + "(*.pls)|*.pls|M3U(*.m3u)|*.m3u";
    // Every pattern here, the last included, ends with ";", so removing a "*.ext;" piece takes out
    // any entry without leaving a stray separator.
    FilterSupported = LangText(SSupportedFormats) + "|*.tta;*.m4a;" +
                      "*.aac;*.ac3;*.alac;*.mac;*.ape;*.opus;*.adx;*.spx;*.wv;*.ofr;*.ofs;" +
                      "*.cda;*.flac;*.wma;*.aiff;*.aif;*.midi;*.mid;*.kar;*.mp+;*.mpc;*.mpp;*.xm;" +
                      "*.it;*.mod;*.mo3;*.mtm;*.s3m;*.umx;*.wav;*.mp1;*.mp2;*.mp3;*.ogg;";
    FilterSubtitles = LangText(SSubtitleFiles) + "(*.idx, *.smi, " +
                      "*.sub, *.srt, *.psb, *.ssa, *.ass, *.usf, *.ssf)|*.idx;*.smi;*.sub;*.srt;" +
                      "*.psb;*.ssa;*.ass;*.usf;*.ssf";
    ApplyAddonAvailability();
}

// Removes every entry equal to text, ignoring case; a list without it is left unchanged.
void RemoveFromList(QStringList& list, const QString& text) {
    list.removeIf([&](const QString& s) { return s.compare(text, Qt::CaseInsensitive) == 0; });
}

// Only the first occurrence is removed, ignoring case; nothing happens when the piece is absent.
static void removeOnce(QString& text, const QString& piece) {
    const qsizetype at = text.indexOf(piece, 0, Qt::CaseInsensitive);
    if (at >= 0) text.remove(at, piece.size());
}

// The group is removed before the single patterns because removing "*.ofr;" first would turn
// "OptimFrog|*.ofr;*.ofs|" into "OptimFrog|*.ofs|", and the group would no longer match. Available
// add-ons are left alone, and a second call finds nothing left to remove.
void ApplyAddonAvailability() {
    for (const auto& reg : GetAddonRegistrations()) {
        if (reg.available()) continue;
        if (!reg.FilterLabel.isEmpty()) {
            QStringList stars;
            for (const auto& e : reg.Extensions)
                stars << "*." + e;
            // A registration with label "Wma" and extensions {"wma"} removes "Wma|*.wma|".
            removeOnce(FilterPlayable, ResolveLabel(reg.FilterLabel) + "|" + stars.join(';') + "|");
        }
        for (const auto& e : reg.Extensions) {
            const QString piece = "*." + e + ";";
            // A pattern followed by "|" instead of ";" does not match this piece and stays in the
            // text.
            FilterPlayable.remove(piece, Qt::CaseInsensitive);
            FilterSupported.remove(piece, Qt::CaseInsensitive);
            RemoveFromList(VextAudio, e);
        }
    }
}

// The size test together with endsWith accepts an extension exactly one character longer than the
// entry: for ".mp3" and "mp3", 4 == 3 + 1. endsWith compares case-sensitively here, and the lists
// hold lower-case entries.
static bool extIn(const QString& path, const QStringList& list, qsizetype from = 0) {
    const QString ext = LowerExt(path);
    if (ext.isEmpty()) return false;
    // The from argument lets a caller skip that many leading entries of the list.
    for (qsizetype i = from; i < list.size(); ++i)
        if (ext.size() == list[i].size() + 1 && ext.endsWith(list[i])) return true;
    return false;
}

bool IsPlaylistFile(const QString& path) {
    return extIn(path, VextPlExt);
}
bool IsAudioFile(const QString& path) {
    return extIn(path, VextAudio);
}
bool IsVideoFile(const QString& path) {
    return extIn(path, VextVideo);
}
bool IsDvdFile(const QString& path) {
    return extIn(path, VextDVDVideoExt);
}
bool IsArchiveFile(const QString& path) {
    return extIn(path, VextArchiveExt);
}
// ".opl" and ".pls" are the first two entries and do not count.
bool IsSupportedFile(const QString& path) {
    return extIn(path, VextSupported, 2);
}

bool IsUrl(const QString& text) {
    if (!StartsWithText(text, "http://") && !StartsWithText(text, "https://")) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}
