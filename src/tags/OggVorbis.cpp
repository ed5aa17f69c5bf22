/*
 * Reads and rewrites the tag data of Ogg Vorbis files. Reading skips any leading ID3v2 tag, checks
 * the identification packet for the audio figures, takes the stream length from the last granule
 * and parses the comment packet into fields. Writing rebuilds the comment packet from the fields,
 * lays it and the unchanged setup packet out on fresh pages, and copies the file through a
 * temporary one. Later pages of the stream are renumbered when the page count changes. The raw
 * vendor and unknown-comment bytes kept while reading let unchanged parts be written back byte for
 * byte.
 */
#include "OggVorbis.h"

#include "ID3v2Frames.h"
#include "OggPages.h"
#include "SafeRewrite.h"
#include "TagSource.h"
#include "TagText.h"

#include <QFile>
#include <cmath>
#include <cstring>

namespace {
// Comment packets with cover art run to megabytes; nothing sane is larger than this.
constexpr int64_t MaxHeaderPacket = 64 * 1024 * 1024;

const char* const KnownNames[] = {"TITLE",  "ARTIST",  "ALBUM",     "TRACKNUMBER", "DATE",
                                  "GENRE",  "COMMENT", "PERFORMER", "DESCRIPTION", "COMPOSER",
                                  "LYRICS", "URL",     "COPYRIGHT"};
constexpr int KnownCount = 13;

int64_t id3v2SizeOf(TTagSource& source) {
    TID3v2Header h;
    if (!ReadID3v2Header(source, h) || !h.IsID3) return 0;
    return h.TotalSize;
}

// The first page, its identification packet and the page position; false when the data is
// not Ogg Vorbis.
bool readIdentification(TTagSource& source, int64_t at, TOggHeader& first, uint8_t* ident) {
    // Reads 30 bytes of the first packet: type 1 and "vorbis" at bytes 0–6, channels at 11, sample
    // rate at 12 and nominal bitrate at 20 are used later.
    return ReadOggHeader(source, at, first) && source.ReadAt(at + first.HeaderSize(), ident, 30) &&
           ident[0] == 1 && std::memcmp(ident + 1, "vorbis", 6) == 0;
}

uint16_t trackNumber(const QString& text) {
    bool ok = false;
    // Takes the part before any "/", so "7/12" gives 7. Text that is not a number, or a value
    // above 65535, gives 0.
    const uint value = text.section('/', 0, 0).trimmed().toUInt(&ok);
    return ok && value <= 0xFFFF ? uint16_t(value) : 0;
}

QByteArray le32(uint32_t v) {
    QByteArray b(4, '\0');
    PutLE32(b.data(), v);
    return b;
}
} // namespace

void TOggVorbis::ResetData() {
    fFileSize = 0;
    fChannelModeID = 0;
    fSampleRate = 0;
    fBitRateNominal = 0;
    fSamples = 0;
    fID3v2Size = 0;
    fStreamVersion = 0;
    fSerialNumber = 0;
    Track = 0;
    for (QString* s : {&Title, &Artist, &Album, &Date, &Genre, &Comment, &Composer, &Lyrics, &URL,
                       &Copyright, &Vendor, &ExtraTag, &fVendorAsRead, &fExtraTagAsRead})
        s->clear();
    fVendorBytes.clear();
    fExtraBytes.clear();
}

double TOggVorbis::Duration() const {
    // Exact length from the sample count. Without one, it falls back to a bitrate estimate:
    // 1,000,000 bytes at 128 kbps in 2 channels gives 1e6/128/2/125*2 = 62.5 s.
    if (fSamples > 0) return fSampleRate > 0 ? double(fSamples) / fSampleRate : 0;
    if (fBitRateNominal > 0 && fChannelModeID > 0)
        return double(fFileSize - fID3v2Size) / fBitRateNominal / fChannelModeID / 125.0 * 2;
    return 0;
}

uint16_t TOggVorbis::BitRate() const {
    const double d = Duration();
    // Average kbps over the audio bytes: 1,000,000 bytes over 62.5 s gives 1e6/62.5/125 = 128.
    return d > 0 ? uint16_t(std::lround(std::min(65535.0, (fFileSize - fID3v2Size) / d / 125))) : 0;
}

bool TOggVorbis::Valid() const {
    return (fChannelModeID == 1 || fChannelModeID == 2 || fChannelModeID == 6) && fSampleRate > 0 &&
           Duration() > 0.1 && BitRate() != 0;
}

bool TOggVorbis::ReadFromFile(const QString& fileName) {
    return ReadTagFile(*this, fileName);
}

bool TOggVorbis::ReadFromSource(TTagSource& source) {
    ResetData();
    fFileSize = int32_t(std::min<int64_t>(source.Size(), INT32_MAX));
    const int64_t id3 = id3v2SizeOf(source);
    TOggHeader first;
    uint8_t ident[30];
    // The Ogg data starts right after the ID3v2 tag (offset 0 without one). A file without a valid
    // identification packet is rejected here.
    if (!readIdentification(source, id3, first, ident)) return false;
    fID3v2Size = int32_t(id3);
    fChannelModeID = ident[11];
    fSampleRate = int32_t(std::min<uint32_t>(GetLE32(ident + 12), INT32_MAX));
    fBitRateNominal =
        uint16_t(std::min<int64_t>(std::lround(int32_t(GetLE32(ident + 20)) / 1000.0), 0xFFFF));
    fStreamVersion = first.StreamVersion;
    fSerialNumber = first.Serial;
    const int64_t granule = LastOggGranule(source, first.Serial);
    fSamples = granule > 0 ? granule : 0;

    TOggPackets headers;
    // From here on failures still return true, because the audio figures above are enough for a
    // valid file without comments.
    if (!ReadOggPackets(source, id3, 2, MaxHeaderPacket, headers)) return true;
    const QByteArray& c = headers.Packets[1];
    if (c.size() < 7 || c[0] != 3 || std::memcmp(c.constData() + 1, "vorbis", 6) != 0) return true;

    QString known[KnownCount];
    QStringList extra;
    const auto* p = reinterpret_cast<const uint8_t*>(c.constData());
    qsizetype pos = 7;
    // Reads one item: a 32-bit LE length followed by that many bytes. It fails when the length
    // field or the data would run past the packet.
    auto item = [&](QByteArray& out) {
        if (c.size() - pos < 4) return false;
        const uint32_t len = GetLE32(p + pos);
        pos += 4;
        if (len > uint64_t(c.size() - pos)) return false;
        out = c.mid(pos, len);
        pos += len;
        return true;
    };
    if (!item(fVendorBytes)) return true;
    Vendor = fVendorAsRead = TrimTagText(QString::fromUtf8(fVendorBytes));
    if (c.size() - pos < 4) return true;
    uint32_t count = GetLE32(p + pos);
    pos += 4;
    QByteArray bytes;
    // Stops at the declared count or at the first truncated item, whichever comes first. A
    // repeated known name keeps its last value.
    for (; count > 0 && item(bytes); --count) {
        const qsizetype eq = bytes.indexOf('=');
        if (eq < 0) continue; // not a comment
        const QString name = TrimTagText(QString::fromUtf8(bytes.left(eq))).toUpper();
        const QString value = TrimTagText(QString::fromUtf8(bytes.mid(eq + 1)));
        int k = 0;
        while (k < KnownCount && name != KnownNames[k])
            ++k;
        if (k < KnownCount) {
            known[k] = value;
        } else {
            extra << name + "=" + value;
            // The raw bytes are kept alongside the decoded text, so an unedited ExtraTag is
            // written back exactly as read.
            fExtraBytes << bytes;
        }
    }
    Title = known[0];
    // PERFORMER stands in when ARTIST is missing, and DESCRIPTION when COMMENT is missing.
    Artist = known[1].isEmpty() ? known[7] : known[1];
    Album = known[2];
    Track = trackNumber(known[3]);
    Date = known[4];
    Genre = known[5];
    Comment = known[6].isEmpty() ? known[8] : known[6];
    Composer = known[9];
    Lyrics = known[10];
    URL = known[11];
    Copyright = known[12];
    ExtraTag = fExtraTagAsRead = extra.join(QChar(0));
    return true;
}

QByteArray TOggVorbis::BuildCommentPacket() const {
    // The PERFORMER and DESCRIPTION slots are left empty, so those names are never written.
    // Reading has already folded them into Artist and Comment.
    const QString values[KnownCount] = {
        Title,     Artist,   Album,   Track ? QString::number(Track) : QString(),
        Date,      Genre,    Comment, QString(),
        QString(), Composer, Lyrics,  URL,
        Copyright};
    QList<QByteArray> comments;
    for (int k = 0; k < KnownCount; ++k) {
        const QString v = TrimTagText(values[k]);
        if (!v.isEmpty()) comments << QByteArray(KnownNames[k]) + '=' + v.toUtf8();
    }
    if (ExtraTag == fExtraTagAsRead) {
        comments += fExtraBytes;
    } else {
        // An edited ExtraTag is split at NUL. Entries without "=" are dropped, since they are not
        // comments.
        for (const QString& e : ExtraTag.split(QChar(0), Qt::SkipEmptyParts))
            if (e.contains('=')) comments << e.toUtf8();
    }
    const QByteArray vendor = Vendor == fVendorAsRead ? fVendorBytes : Vendor.toUtf8();
    QByteArray packet("\x03vorbis", 7);
    packet += le32(uint32_t(vendor.size())) + vendor + le32(uint32_t(comments.size()));
    for (const QByteArray& c : comments)
        packet += le32(uint32_t(c.size())) + c;
    packet += '\x01'; // framing bit
    return packet;
}

// Only the comment and setup pages are replaced. Everything before them, including the ID3v2 tag
// and the identification page, is copied unchanged.
bool TOggVorbis::SaveTag(const QString& fileName) {
    // Find the header pages: the first page holds the identification packet alone; the
    // comment and setup packets follow on pages of their own, ending with the last of them.
    int64_t commentPagesPos = 0, commentPagesEnd = 0;
    uint32_t serial = 0;
    int oldPageCount = 0;
    QByteArray setup;
    {
        TTagSource source;
        if (!source.OpenFile(fileName)) return false;
        const int64_t id3 = id3v2SizeOf(source);
        TOggHeader first;
        uint8_t ident[30];
        TOggPackets headers;
        if (!readIdentification(source, id3, first, ident) ||
            !ReadOggPackets(source, id3, 3, MaxHeaderPacket, headers))
            return false;
        const QByteArray& c = headers.Packets[1];
        // Requires an unbroken stream, an identification packet alone on page 0 and a setup packet
        // that ends its page. Only then can the header pages be cut out as one range.
        if (headers.OtherStreamsBetween || headers.EndPage[0] != 0 || !headers.EndsPage[0] ||
            !headers.EndsPage[2] || c.size() < 7 || c[0] != 3 ||
            std::memcmp(c.constData() + 1, "vorbis", 6) != 0)
            return false; // a layout we would not rebuild faithfully
        serial = headers.Serial;
        setup = headers.Packets[2];
        commentPagesPos = first.End();
        commentPagesEnd = headers.PageEnds.last();
        // Page 0 holds the identification packet, so the index of the page where setup ends equals
        // the number of old comment and setup pages.
        oldPageCount = headers.EndPage[2];
    }
    const QList<QByteArray> pages = PaginateOggPackets({BuildCommentPacket(), setup}, serial, 1, 0);
    // Old pages 1–2 replaced by three new pages gives shift 1, so old page 3 becomes 4. With fewer
    // new pages the unsigned wrap-around still subtracts.
    const uint32_t shift = uint32_t(pages.size() - oldPageCount);

    return RewriteThroughTemp(fileName, [&](QFile& original, QFile& temp, const QString&) {
        if (!CopyFileRange(original, 0, commentPagesPos, temp)) return false;
        for (const QByteArray& page : pages)
            if (temp.write(page) != page.size()) return false;
        if (shift == 0) return CopyFileRange(original, commentPagesEnd, -1, temp);
        // The pages after the headers get new numbers and checksums; anything that is not
        // a page of this stream is copied as it is.
        int64_t pos = commentPagesEnd;
        const int64_t size = original.size();
        while (pos < size) {
            uint8_t head[27 + 255];
            TOggHeader h;
            const int64_t n = std::min<int64_t>(sizeof head, size - pos);
            if (!original.seek(pos) || original.read(reinterpret_cast<char*>(head), n) != n)
                return false;
            // When the data is not a page, or the page runs past the end of the file, the rest is
            // copied unchanged.
            if (!ParseOggHeader(head, n, h) || h.End() - pos > size - pos)
                return CopyFileRange(original, pos, -1, temp);
            if (!original.seek(pos)) return false;
            QByteArray page = original.read(h.HeaderSize() + h.DataSize);
            if (page.size() != h.HeaderSize() + h.DataSize) return false;
            // Pages of other serials keep their numbers and checksums.
            if (h.Serial == serial) RenumberOggPage(page, h.PageNumber + shift);
            if (temp.write(page) != page.size()) return false;
            pos += page.size();
        }
        return true;
    });
}

bool TOggVorbis::ClearTag(const QString& fileName) {
    for (QString* s :
         {&Title, &Artist, &Album, &Date, &Genre, &Comment, &Composer, &Lyrics, &URL, &Copyright})
        s->clear();
    // The vendor string is kept. Only the listed fields and the extra comments are removed.
    Track = 0;
    ExtraTag.clear();
    fExtraTagAsRead = QStringLiteral("\x01"); // never equal: the kept comments go too
    return SaveTag(fileName);
}
