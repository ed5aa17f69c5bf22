/*
 * Maps ID3v2 frames onto the editable fields and back. ReadFromSource scans every frame, keeps one
 * value per slot and fills the fields, falling back to the content group, original album or
 * recording date when the main frame is empty. BuildTag writes the fields as fresh ID3v2.3 frames,
 * then walks the old tag again to copy the frames it does not replace. It sizes the result so
 * SaveToFile can either overwrite the old tag in place or rebuild the file through a temporary
 * copy.
 */
#include "ID3v2.h"
#include "FileNames.h"

#include "ID3v2Frames.h"
#include "SafeRewrite.h"
#include "TagSource.h"
#include "TagText.h"

#include <QFile>

namespace {
// Indexes into SlotID23, SlotID22 and the per-slot arrays of ReadFromSource and BuildTag;
// SlotCount sizes all of them, so a new slot needs an entry in both tables at the same position.
enum Slot {
    sTitle,
    sArtist,
    sAlbum,
    sTrack,
    sYear,
    sGenre,
    sComment,
    sComposer,
    sEncoder,
    sCopyright,
    sLanguage,
    sLink,
    sRecordingDate,
    sOrigArtist,
    sContentGroup,
    sOrigAlbum,
    SlotCount
};
const char* const SlotID23[SlotCount] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON",
                                         "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX",
                                         "TDRC", "TOPE", "TIT1", "TOAL"};
// ID3v2.2 IDs have three characters; here the sRecordingDate entry is TOR, the original release
// year.
const char* const SlotID22[SlotCount] = {"TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM", "TCM",
                                         "TEN", "TCR", "TLA", "WXX", "TOR", "TOA", "TT1", "TOT"};

// Text frames longer than this are read cut; nothing of that size is a title.
constexpr int64_t MaxSlotContent = 64 * 1024;
// The largest body a 28-bit sync-safe size can describe, plus the 10-byte header.
constexpr int64_t MaxTagSize = 0x0FFFFFFF + 10;

// Version 2 looks in the three-character table and every other version in the four-character one;
// -1 means the frame is not edited here.
int slotOf(int version, const QByteArray& id) {
    const char* const* ids = version == 2 ? SlotID22 : SlotID23;
    for (int i = 0; i < SlotCount; ++i)
        if (id == ids[i]) return i;
    return -1;
}

// The text of a slot's content (encoding byte first). For comments and links it also tells
// whether the frame's description is empty: only those are the ones this class edits.
QString slotText(int version, int slot, const QByteArray& c, bool* emptyDescription) {
    const uint8_t enc = uint8_t(c[0]);
    *emptyDescription = true;
    if (slot == sComment || slot == sLink) {
        // COMM has the encoding byte and three language bytes before its description; WXXX has the
        // description right after the encoding byte.
        const qsizetype descStart = slot == sComment ? 4 : 1;
        if (c.size() < descStart) return {};
        const qsizetype textStart = SkipID3String(enc, c, descStart);
        *emptyDescription =
            DecodeID3Text(enc, c.constData() + descStart, textStart - descStart).isEmpty();
        if (slot == sLink) // a URL is always ISO-8859-1
            return DecodeID3Text(0, c.constData() + textStart, c.size() - textStart);
        return DecodeID3Text(enc, c.constData() + textStart, c.size() - textStart);
    }
    // ID3v2.4 text frames may hold several values; they are edited as one "/"-joined text
    // so that a save keeps them all.
    if (version == 4) return DecodeID3TextValues(enc, c, 1);
    return DecodeID3Text(enc, c.constData() + 1, c.size() - 1);
}

// The number before any "/": "3/12" gives 3, while "abc" or "70000" gives 0.
uint16_t trackNumber(const QString& text) {
    bool ok = false;
    const uint value = text.section('/', 0, 0).toUInt(&ok);
    return ok && value <= 0xFFFF ? uint16_t(value) : 0;
}

QByteArray textFrame(const char* id, const QString& value) {
    const uint8_t enc = ID3EncodingFor(value);
    // ISO-8859-1 when every character fits, otherwise UTF-16 with a byte-order mark; text frames
    // carry no terminator.
    return BuildFrame23(id, 0, QByteArray(1, char(enc)) + EncodeID3Text(value, enc, false));
}

bool rebuildFile(const QString& fileName, const QByteArray& tag, int64_t skip) {
    return RewriteThroughTemp(fileName, [&](QFile& original, QFile& temp, const QString&) {
        // The new tag is written first, then the original from offset skip, which leaves out the
        // old tag's bytes; an empty tag with skip set to the old size removes the tag.
        return temp.write(tag) == tag.size() && CopyFileRange(original, skip, -1, temp);
    });
}
} // namespace

void TID3v2::ResetData() {
    fExists = false;
    fVersionID = 0;
    fSize = 0;
    fTrack = 0;
    for (QString* s : {&fTitle, &fArtist, &fAlbum, &fTrackString, &fYear, &fGenre, &fComment,
                       &fComposer, &fEncoder, &fCopyright, &fLanguage, &fLink, &fOrigArtist})
        s->clear();
}

void TID3v2::SetTitle(const QString& v) {
    fTitle = TrimTagText(v);
}
void TID3v2::SetArtist(const QString& v) {
    fArtist = TrimTagText(v);
}
void TID3v2::SetAlbum(const QString& v) {
    fAlbum = TrimTagText(v);
}
void TID3v2::SetYear(const QString& v) {
    fYear = TrimTagText(v);
}
void TID3v2::SetGenre(const QString& v) {
    fGenre = TrimTagText(v);
}
void TID3v2::SetComment(const QString& v) {
    fComment = TrimTagText(v);
}
void TID3v2::SetComposer(const QString& v) {
    fComposer = TrimTagText(v);
}
void TID3v2::SetEncoder(const QString& v) {
    fEncoder = TrimTagText(v);
}
void TID3v2::SetCopyright(const QString& v) {
    fCopyright = TrimTagText(v);
}
void TID3v2::SetLanguage(const QString& v) {
    fLanguage = TrimTagText(v);
}
void TID3v2::SetLink(const QString& v) {
    fLink = TrimTagText(v);
}
void TID3v2::SetOrigArtist(const QString& v) {
    fOrigArtist = TrimTagText(v);
}

bool TID3v2::ReadFromFile(const QString& fileName) {
    return ReadTagFile(*this, fileName);
}

bool TID3v2::ReadFromSource(TTagSource& source) {
    ResetData();
    TID3v2Header h;
    if (!ReadID3v2Header(source, h)) return false;
    if (!h.IsID3) return true;
    fExists = true;
    fVersionID = h.Version;
    // TotalSize counts the header and the footer; it is clamped to fit the 32-bit type of Size().
    fSize = int32_t(std::min<int64_t>(h.TotalSize, INT32_MAX));
    TTagSource decoded;
    TID3v2Body body;
    // A tag whose frames cannot be reached still counts as existing, with all fields empty.
    if (!OpenID3v2Body(source, h, decoded, body)) return true;

    QString values[SlotCount];
    bool emptyDescTaken[SlotCount] = {};
    ScanID3v2Frames(*body.Source, h.Version, body.Start, body.End, [&](const TID3v2Frame& f) {
        const int slot = slotOf(h.Version, f.ID);
        if (slot < 0) return true;
        QByteArray c = body.Source->ReadAt(f.DataPos, std::min(f.DataSize, MaxSlotContent));
        // Compressed or encrypted frames, empty frames and unknown encodings are skipped without
        // ending the scan.
        if (!FramePlainContent(h.Version, f, c) || c.isEmpty() || uint8_t(c[0]) > 3) return true;
        bool emptyDesc = true;
        const QString value = slotText(h.Version, slot, c, &emptyDesc);
        // Of several comments and links the one without a description is ours; otherwise
        // the last one wins.
        if (emptyDescTaken[slot] && !emptyDesc) return true;
        emptyDescTaken[slot] = emptyDescTaken[slot] || emptyDesc;
        values[slot] = TrimTagText(value);
        return true;
    });

    fTitle = values[sTitle].isEmpty() ? values[sContentGroup] : values[sTitle];
    fAlbum = values[sAlbum].isEmpty() ? values[sOrigAlbum] : values[sAlbum];
    fArtist = values[sArtist];
    fComposer = values[sComposer];
    fEncoder = values[sEncoder];
    fCopyright = values[sCopyright];
    fLanguage = values[sLanguage];
    fOrigArtist = values[sOrigArtist];
    fTrackString = values[sTrack];
    fTrack = trackNumber(fTrackString);
    // TDRC (TOR in ID3v2.2) is used only when there is no TYER, and gives its first four
    // characters: "2001-05-12" gives "2001".
    fYear = values[sYear].isEmpty() ? values[sRecordingDate].left(4) : values[sYear];
    fGenre = values[sGenre];
    const qsizetype paren = fGenre.lastIndexOf(')');
    // Only the text after the last ")" stays: "(17)Rock" gives "Rock", and a bare "(17)" gives an
    // empty genre.
    if (paren >= 0) fGenre = TrimTagText(fGenre.mid(paren + 1));
    fComment = values[sComment];
    fLink = values[sLink];
    return true;
}

QByteArray TID3v2::BuildTag(TTagSource& source, bool* needRewrite) const {
    TID3v2Header h;
    ReadID3v2Header(source, h);

    QString trackText;
    if (fTrack != 0)
        trackText = trackNumber(fTrackString) == fTrack ? fTrackString : QString::number(fTrack);
    // The entries follow Slot order; recording date, content group and original album stay empty,
    // so this code never writes those frames itself.
    const QString written[SlotCount] = {fTitle,    fArtist,  fAlbum,    trackText,  fYear,
                                        fGenre,    fComment, fComposer, fEncoder,   fCopyright,
                                        fLanguage, fLink,    QString(), fOrigArtist};

    QByteArray frames;
    for (int slot : {sTitle, sArtist, sAlbum, sTrack, sYear, sGenre})
        if (!written[slot].isEmpty()) frames += textFrame(SlotID23[slot], written[slot]);
    if (!fComment.isEmpty()) {
        const uint8_t enc = ID3EncodingFor(fComment);
        frames += BuildFrame23("COMM", 0,
                               QByteArray(1, char(enc)) + "eng" + EncodeID3Text({}, enc, true) +
                                   EncodeID3Text(fComment, enc, false));
    }
    for (int slot : {sComposer, sEncoder, sCopyright, sLanguage})
        if (!written[slot].isEmpty()) frames += textFrame(SlotID23[slot], written[slot]);
    if (!fLink.isEmpty()) {
        const QByteArray url = FitsLatin1(fLink)
                                   ? fLink.toLatin1()
                                   : fLink.toUtf8().toPercentEncoding(":/?#[]@!$&'()*+,;=%~");
        frames += BuildFrame23("WXXX", 0, QByteArray(2, '\0') + url);
    }
    if (!fOrigArtist.isEmpty()) frames += textFrame("TOPE", fOrigArtist);

    // Every other frame of the old tag follows unchanged, or converted to ID3v2.3 when the
    // old tag was of another version.
    TTagSource decoded;
    TID3v2Body body;
    if (OpenID3v2Body(source, h, decoded, body)) {
        const int version = h.Version;
        ScanID3v2Frames(*body.Source, version, body.Start, body.End, [&](const TID3v2Frame& f) {
            QByteArray raw = body.Source->ReadAt(f.DataPos, f.DataSize);
            QByteArray plain = raw;
            const bool readable = FramePlainContent(version, f, plain);
            const int slot = slotOf(version, f.ID);
            // Content group, original album and the ID3v2.2 TOR frame are only read as fallbacks,
            // so they are copied like any other frame.
            const bool edited = slot >= 0 && slot != sContentGroup && slot != sOrigAlbum &&
                                !(slot == sRecordingDate && version == 2);
            if (edited) {
                const bool decodable = readable && !plain.isEmpty() && uint8_t(plain[0]) <= 3;
                bool emptyDesc = true;
                if (decodable) slotText(version, slot, plain, &emptyDesc);
                // Described comments and links (and frames we could not read while our
                // field is empty) are not ours to drop.
                bool ours =
                    decodable ? emptyDesc : (slot != sRecordingDate && !written[slot].isEmpty());
                // A bare genre reference such as "(17)" reads as an empty genre; it stays
                // unless a genre is written in its place.
                if (decodable && slot == sGenre && written[slot].isEmpty()) {
                    const QString text = TrimTagText(slotText(version, slot, plain, &emptyDesc));
                    ours = text.isEmpty();
                }
                // Returning true without appending drops the old frame and goes on scanning; a
                // decodable TDRC is dropped because the year read from it is written, if at all,
                // as TYER.
                if (ours || (decodable && slot == sRecordingDate)) return true;
            }
            // A frame we do not know that asks to be discarded when the tag is altered.
            if (slot < 0 &&
                ((version == 3 && (f.Flags & 0x8000)) || (version == 4 && (f.Flags & 0x4000))))
                return true;
            QByteArray id = f.ID;
            uint16_t flags = f.Flags;
            // ID3v2.3 frames keep their raw bytes and flags; other versions go on with the plain
            // content, and an ID3v2.4 frame that cannot be made plain is dropped, as is any frame
            // ConvertFrameTo23 refuses.
            QByteArray content = version == 3 ? raw : plain;
            if ((version == 4 && !readable) || !ConvertFrameTo23(version, id, flags, content))
                return true;
            frames += BuildFrame23(id, flags, content);
            return true;
        });
    }

    int64_t newSize = 10 + frames.size();
    const int64_t oldSize = h.IsID3 ? h.TotalSize : 0;
    // Overwriting in place needs an old tag at least as big as the new one and no bigger than 4096
    // bytes; otherwise the file is rebuilt and the tag padded up to 4096 when it is smaller.
    const bool rewrite = !h.IsID3 || oldSize < newSize || oldSize > PaddedTagSize;
    // For example, an old 2048-byte tag and 1500 bytes of frames give 1510 bytes plus 538 of
    // padding, exactly 2048; 5000 bytes of frames force a rebuild with a negative padding, so the
    // tag is 5010 bytes with none.
    const int64_t padding = rewrite ? PaddedTagSize - newSize : oldSize - newSize;
    if (padding > 0) newSize += padding;
    if (newSize > MaxTagSize) return {};
    if (needRewrite) *needRewrite = rewrite;
    QByteArray tag("ID3\x03\x00\x00", 6);
    const int64_t body7 = newSize - 10;
    // The body size goes into four sync-safe bytes of seven bits each, so 4086 becomes 00 00 1F
    // 76.
    for (int shift : {21, 14, 7, 0})
        tag.append(char((body7 >> shift) & 0x7F));
    tag += frames;
    if (padding > 0) tag.append(padding, '\0');
    return tag;
}

bool TID3v2::SaveToFile(const QString& fileName) {
    QByteArray tag;
    bool rewrite = true;
    int64_t oldSize = 0;
    {
        TTagSource source;
        if (!source.OpenFile(fileName)) return false;
        tag = BuildTag(source, &rewrite);
        TID3v2Header h;
        ReadID3v2Header(source, h);
        oldSize = h.IsID3 ? h.TotalSize : 0;
    }
    if (tag.isEmpty()) return false;
    if (!rewrite) {
        // The new tag takes exactly the old tag's bytes; the audio does not move.
        QFile file;
        return OpenFileByName(file, fileName, QIODevice::ReadWrite) && file.seek(0) && file.write(tag) == tag.size() &&
               file.flush();
    }
    return rebuildFile(fileName, tag, oldSize);
}

bool TID3v2::RemoveFromFile(const QString& fileName) {
    int64_t oldSize = 0;
    {
        TTagSource source;
        TID3v2Header h;
        // A file without a tag, or whose header cannot be read, gives false.
        if (!source.OpenFile(fileName) || !ReadID3v2Header(source, h) || !h.IsID3) return false;
        oldSize = h.TotalSize;
    }
    // A tag whose size is broken has no end we could trust.
    return oldSize > 0 && rebuildFile(fileName, {}, oldSize);
}
