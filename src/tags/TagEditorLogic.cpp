/*
 * Decides the tag editor's behaviour without widgets. LayoutForExtension maps a lower-case
 * extension to the pages to fill, the buttons and the front page. The Format helpers turn lengths
 * and sizes into label text. ExtractTagForFile fills a TTagItem from the reader that fits the
 * extension, with fallbacks from Ogg to ID3v2 to ID3v1, and from the file name for extensions it
 * has no tag reader for. The extension lists are shared, so layout and extraction take the same
 * branch for a file.
 */
#include "TagEditorLogic.h"
#include "SafeFile.h"

#include "ID3v1.h"
#include "ID3v2.h"
#include "LangConsts.h"
#include "OggVorbis.h"
#include "WMATags.h"
#include "WMAfile.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {
const QStringList MpegExts = {".mp1", ".mp2", ".mp3"};
const QStringList ModuleExts = {".xm", ".it", ".mod", ".s3m", ".mo3", ".umx"};
const QStringList MidiExts = {".midi", ".mid", ".rmi", ".kar"};
} // namespace

TEditorLayout LayoutForExtension(const QString& ext, bool hasID3v1, bool hasID3v2) {
    TEditorLayout l;
    if (MpegExts.contains(ext)) {
        // MPEG: ID3v1 comes to the front only when it exists without ID3v2; otherwise ID3v2 does,
        // even when neither exists.
        l = {{tpID3v1, tpID3v2},
             true,
             tbSaveTag | tbRemoveTag | tbSaveTag2 | tbRemoveTag2,
             hasID3v1 && !hasID3v2 ? tpID3v1 : tpID3v2};
    } else if (ext == ".wav") {
        l = {{tpWAV}, true, 0, tpWAV};
    } else if (ext == ".ogg") {
        l = {{tpOGG, tpID3v2},
             true,
             tbSaveTag2 | tbRemoveTag2 | tbSaveTagOGG | tbRemoveTagOGG,
             tpOGG};
    } else if (ext == ".wma") {
        l = {{tpWMA}, true, tbSaveTagWMA | tbRemoveTagWMA, tpWMA};
    } else if (ModuleExts.contains(ext)) {
        l = {{tpMusic}, true, 0, tpMusic};
    } else if (MidiExts.contains(ext)) {
        // MIDI: no page is filled, every button is disabled and the current page stays in front.
        l = {{}, true, 0, tpNone};
    }
    // Any other extension gets the default layout: nothing filled, buttons left as they are,
    // current page kept.
    return l;
}

void SplitVendor(const QString& vendor, QString* first, QString* second) {
    first->clear();
    second->clear();
    // Up to 24 characters fit in the first label alone.
    if (vendor.size() <= 24) {
        *first = vendor;
        return;
    }
    // Splits at the last blank within the first 30 characters. Example: 40 characters with a blank
    // at index 27 give 27 characters in the first label and the next 30 in the second.
    qsizetype blank = vendor.left(30).lastIndexOf(' ');
    // With no blank in the first 30 characters, the first blank anywhere is used, so the first
    // label can get more than 30 characters.
    if (blank < 0) blank = vendor.indexOf(' ');
    // With no blank at all, the first label stays empty and the second gets the first 30
    // characters.
    if (blank < 0) {
        *second = vendor.left(30);
        return;
    }
    *first = vendor.left(blank);
    *second = vendor.mid(blank + 1, 30);
}

QString FormatWavDuration(double seconds) {
    // Rounded to the nearest second, and minutes are not capped: 59.6 s gives "01:00", 3700 s
    // gives "61:40".
    const long total = std::lround(seconds);
    if (total <= 0) return {};
    return QString("%1:%2").arg(total / 60, 2, 10, QChar('0')).arg(total % 60, 2, 10, QChar('0'));
}

QString FormatOggLength(double seconds) {
    // Truncated, and minutes are taken within the hour: 3725 s gives "02:05", then "2:05"; hours
    // are dropped.
    const long total = long(seconds);
    QString text = QString("%1:%2")
                       .arg((total / 60) % 60, 2, 10, QChar('0'))
                       .arg(total % 60, 2, 10, QChar('0'));
    // Only one leading zero goes: "00:07" becomes "0:07".
    if (text.startsWith('0')) text.remove(0, 1);
    return text;
}

QString FormatWmaLength(int64_t ms) {
    const int64_t h = ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60, f = ms % 1000;
    // Example: 83456 ms gives "1:23.456 sec"; 3723004 ms takes the other form, "1:02:03.004 sec".
    if (h == 0) return QString::asprintf("%d:%2.2d.%3.3d sec", int(ms / 60000), int(s), int(f));
    return QString::asprintf("%d:%2.2d:%2.2d.%3.3d sec", int(h), int(m), int(s), int(f));
}

QString FormatBytes(int64_t bytes) {
    return QLocale().toString(qlonglong(bytes)) + " " + LangText(SBytes);
}

unsigned TrackFromText(const QString& text, unsigned max) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Blanks around the number are allowed, but text such as "3/12" fails toInt and gives 0, as do
    // 0, negatives and values above max.
    return ok && value > 0 && unsigned(value) <= max ? unsigned(value) : 0;
}

int PreviousRow(int current, int rowCount) {
    if (rowCount < 2) return current;
    // At 0, or at a negative index, it wraps to the last row.
    return current <= 0 ? rowCount - 1 : current - 1;
}

int NextRow(int current, int rowCount) {
    if (rowCount < 2) return current;
    // From the last row it wraps to row 0.
    return current + 1 >= rowCount ? 0 : current + 1;
}

namespace {
// Resets all six texts, so a file without tags keeps nothing from the previous file.
void emptyTagItem(TTagItem& t) {
    t = TTagItem{};
}

template <class TID3> void copyID3Fields(const TID3& t, TTagItem& tag) {
    tag.fArtist = t.Artist();
    tag.fTitle = t.Title();
    tag.fAlbum = t.Album();
    tag.fGenre = t.Genre();
    tag.fYear = t.Year();
    // Track 0 means no track, leaving fTrack empty.
    if (t.Track() != 0) tag.fTrack = QString::number(t.Track());
}

bool extractID3v1(const QString& path, TTagItem& tag) {
    TID3v1 t;
    if (PathKindOf(path) != TPathKind::Regular || !t.ReadFromFile(path) || !t.Exists())
        return false;
    copyID3Fields(t, tag);
    return true;
}

bool extractID3v2(const QString& path, TTagItem& tag) {
    TID3v2 t;
    if (PathKindOf(path) != TPathKind::Regular || !t.ReadFromFile(path) || !t.Exists())
        return extractID3v1(path, tag);
    copyID3Fields(t, tag);
    return true;
}

bool extractOgg(const QString& path, TTagItem& tag) {
    TOggVorbis t;
    if (PathKindOf(path) != TPathKind::Regular || !t.ReadFromFile(path) || !t.Valid())
        return extractID3v2(path, tag);
    tag.fArtist = t.Artist;
    tag.fTitle = t.Title;
    tag.fAlbum = t.Album;
    tag.fGenre = t.Genre;
    tag.fYear = t.Date;
    if (t.Track != 0) tag.fTrack = QString::number(t.Track);
    return true;
}

bool extractWma(const QString& path, TTagItem& tag) {
    TWMAfile w;
    TTagsData d;
    // A WMA file needs both its header and its tags to read; there is no fallback, so the fields
    // stay empty.
    if (PathKindOf(path) != TPathKind::Regular || !w.ReadFromFile(path) || !w.Valid() ||
        !ReadWMATags(path, d))
        return false;
    tag.fArtist = d.Author.trimmed();
    tag.fTitle = d.Title.trimmed();
    tag.fAlbum = d.Album.trimmed();
    tag.fGenre = d.Genre.trimmed();
    tag.fTrack = d.Track.trimmed();
    tag.fYear = d.Year.trimmed();
    return true;
}

void extractFromName(const QString& path, TTagItem& tag) {
    tag.fArtist = ArtistFromFileName(path);
    tag.fTitle = TitleFromFileName(path);
    // Fallbacks for names that yield nothing: the unknown-artist text and the bare file name as
    // title.
    if (tag.fArtist.isEmpty()) tag.fArtist = LangText(SUnknownArtist);
    if (tag.fTitle.isEmpty()) tag.fTitle = NameWithoutExt(path);
}
} // namespace

void ExtractTagForFile(const QString& path, TTagItem& tag, const TModuleTagReader& readModule) {
    emptyTagItem(tag);
    const QString ext = LowerExt(path);
    if (MpegExts.contains(ext)) {
        // The readers' results are ignored; whatever none of them fills stays empty from
        // emptyTagItem.
        extractID3v2(path, tag);
    } else if (ext == ".ogg") {
        extractOgg(path, tag);
    } else if (ext == ".wma") {
        extractWma(path, tag);
    } else if (ModuleExts.contains(ext)) {
        TModuleTags m;
        // Only the module's name is taken, as title, and only when a reader was passed.
        if (PathKindOf(path) == TPathKind::Regular && readModule && readModule(path, m))
            tag.fTitle = m.Name;
    } else {
        // Every other extension (WAV and MIDI among them) gets its texts from the file name,
        // without opening the file.
        extractFromName(path, tag);
    }
}
