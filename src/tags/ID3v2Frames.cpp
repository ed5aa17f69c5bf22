/*
 * Low-level ID3v2 parsing and building for the tag class: header and body bounds, a frame scanner
 * that calls back once per frame, undoing of unsynchronisation and frame flags, text decoding and
 * encoding, and conversion of ID3v2.2 and 2.4 frames to ID3v2.3. A reader calls ReadID3v2Header,
 * then OpenID3v2Body, then ScanID3v2Frames over the body it gives, and runs FramePlainContent on
 * each frame's bytes before decoding them.
 */
#include "ID3v2Frames.h"

#include "TagSource.h"

#include <QStringDecoder>
#include <cstring>
#include <vector>

bool ReadID3v2Header(TTagSource& source, TID3v2Header& h) {
    h = TID3v2Header{};
    h.FileSize = source.Size();
    uint8_t b[10];
    // Only a failed read of the first 10 bytes is an error; a file that does not start with "ID3"
    // comes back with IsID3 false.
    if (!source.ReadAt(0, b, 10)) return false;
    h.IsID3 = std::memcmp(b, "ID3", 3) == 0;
    h.Version = b[3];
    h.Revision = b[4];
    h.Flags = b[5];
    if (h.IsID3) {
        // The 10-byte header and, when flag 0x10 is set, the 10-byte footer are added to the body
        // size; a size past the end of the file becomes 0, which OpenID3v2Body rejects.
        h.TotalSize = SyncSafe(b + 6) + 10 + ((h.Flags & 0x10) ? 10 : 0);
        if (h.TotalSize > h.FileSize) h.TotalSize = 0;
    }
    return true;
}

void ScanID3v2Frames(TTagSource& body, int version, int64_t start, int64_t end,
                     const std::function<bool(const TID3v2Frame&)>& visit) {
    const int headerSize = version == 2 ? 6 : 10;
    const int idSize = version == 2 ? 3 : 4;
    int64_t pos = start;
    uint8_t h[10];
    while (pos + headerSize <= end && body.ReadAt(pos, h, headerSize)) {
        if (h[0] < 'A' || h[0] > 'Z') break; // padding, or something that is not a frame
        TID3v2Frame f;
        f.ID = QByteArray(reinterpret_cast<const char*>(h), idSize);
        if (version == 2) {
            // ID3v2.2 frame headers hold a 3-byte ID and a 3-byte big-endian size, and no flags.
            f.DataSize = int64_t(h[3]) << 16 | int64_t(h[4]) << 8 | h[5];
        } else if (version == 4 && !((h[4] | h[5] | h[6] | h[7]) & 0x80)) {
            f.DataSize = SyncSafe(h + 4);
        } else {
            // ID3v2.3, and 2.4 tags whose writers put plain numbers here
            f.DataSize = GetBE32(h + 4);
        }
        if (version != 2) f.Flags = uint16_t(h[8] << 8 | h[9]);
        f.DataPos = pos + headerSize;
        // A frame that runs past the body ends the scan, as does a visitor that returns false.
        if (f.DataSize > end - f.DataPos) break;
        if (!visit(f)) break;
        pos = f.DataPos + f.DataSize;
    }
}

QByteArray RemoveUnsynchronisation(const QByteArray& data) {
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        // Each 0xFF 0x00 pair loses its zero: FF 00 E0 becomes FF E0, and FF 00 00 becomes FF 00.
        if (uint8_t(data[i]) == 0xFF && i + 1 < data.size() && data[i + 1] == 0) ++i;
    }
    return out;
}

bool OpenID3v2Body(TTagSource& file, const TID3v2Header& h, TTagSource& decodedCopy,
                   TID3v2Body& body) {
    if (!h.IsID3 || h.Version < 2 || h.Version > 4 || h.TotalSize <= 10) return false;
    body.Source = &file;
    body.Start = 10;
    body.End = h.TotalSize - ((h.Flags & 0x10) ? 10 : 0);
    // In ID3v2.4, unsynchronisation is marked per frame instead and undone by FramePlainContent.
    if (h.Version < 4 && (h.Flags & 0x80)) {
        // The whole tag is unsynchronised: decode a copy and read the frames from it.
        decodedCopy.SetData(RemoveUnsynchronisation(file.ReadAt(10, body.End - 10)));
        body.Source = &decodedCopy;
        body.Start = 0;
        body.End = decodedCopy.Size();
    }
    if (h.Version >= 3 && (h.Flags & 0x40)) {
        uint8_t s[4];
        if (!body.Source->ReadAt(body.Start, s, 4)) return false;
        // ID3v2.3 counts the extended header without its size field, 2.4 with it.
        body.Start += h.Version == 3 ? int64_t(GetBE32(s)) + 4 : SyncSafe(s);
    }
    // False when the extended header's size reaches to or past the end of the frames.
    return body.Start < body.End;
}

bool FramePlainContent(int version, const TID3v2Frame& f, QByteArray& data) {
    if (version == 3) {
        if (f.Flags & 0x00C0) // compressed or encrypted
            return false;
        if (f.Flags & 0x0020) // group id byte
            data = data.mid(1);
        return true;
    }
    if (version == 4) {
        // ID3v2.4 compression (0x0008) and encryption (0x0004) are refused; a group byte (0x0040)
        // and a 4-byte data length (0x0001) are stripped before unsynchronisation (0x0002) is
        // undone. ID3v2.2 content is returned unchanged.
        if (f.Flags & 0x000C) return false;
        qsizetype skip = 0;
        if (f.Flags & 0x0040) skip += 1;
        if (f.Flags & 0x0001) skip += 4;
        data = data.mid(skip);
        if (f.Flags & 0x0002) data = RemoveUnsynchronisation(data);
    }
    return true;
}

QString DecodeID3Text(uint8_t encoding, const char* p, qsizetype n) {
    if (n <= 0) return {};
    switch (encoding) {
    case 0: {
        const void* zero = std::memchr(p, 0, size_t(n));
        return QString::fromLatin1(p, zero ? static_cast<const char*>(zero) - p : n);
    }
    case 3: {
        const void* zero = std::memchr(p, 0, size_t(n));
        return QString::fromUtf8(p, zero ? static_cast<const char*>(zero) - p : n);
    }
    case 1:
    case 2: {
        bool bigEndian = encoding == 2;
        qsizetype i = 0;
        // Without a mark, encoding 1 reads little-endian and encoding 2 big-endian; an odd last
        // byte is ignored and a zero unit ends the text.
        if (n >= 2 && uint8_t(p[0]) == 0xFF && uint8_t(p[1]) == 0xFE) {
            bigEndian = false;
            i = 2;
        } else if (n >= 2 && uint8_t(p[0]) == 0xFE && uint8_t(p[1]) == 0xFF) {
            bigEndian = true;
            i = 2;
        }
        QString out;
        out.reserve((n - i) / 2);
        for (; i + 1 < n; i += 2) {
            const uint8_t a = uint8_t(p[i]), b = uint8_t(p[i + 1]);
            const char16_t unit = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
            if (unit == 0) break;
            if (unit == 0xFEFF) // a byte-order mark inside the text, as some writers leave
                continue;
            out.append(QChar(unit));
        }
        return out;
    }
    default:
        return {};
    }
}

QString DecodeID3TextValues(uint8_t encoding, const QByteArray& data, qsizetype from) {
    QStringList values;
    while (from < data.size()) {
        const qsizetype next = SkipID3String(encoding, data, from);
        const QString v = DecodeID3Text(encoding, data.constData() + from, next - from);
        // "Rock\0Pop\0" gives "Rock/Pop"; empty values between terminators are dropped.
        if (!v.isEmpty()) values << v;
        from = next;
    }
    return values.join('/');
}

qsizetype SkipID3String(uint8_t encoding, const QByteArray& data, qsizetype from) {
    if (encoding == 1 || encoding == 2) {
        // A UTF-16 terminator is two zero bytes at an even distance from `from`, so a zero byte
        // inside a character does not count; the result is the index just past the terminator, or
        // the data size.
        for (qsizetype i = from; i + 1 < data.size(); i += 2)
            if (data[i] == 0 && data[i + 1] == 0) return i + 2;
        return data.size();
    }
    const qsizetype zero = data.indexOf('\0', from);
    return zero < 0 ? data.size() : zero + 1;
}

uint8_t ID3EncodingFor(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF) return 1;
    return 0;
}

QByteArray EncodeID3Text(const QString& text, uint8_t encoding, bool terminate) {
    QByteArray out;
    if (encoding == 0) {
        out = text.toLatin1();
        if (terminate) out.append('\0');
        return out;
    }
    out.reserve(2 + 2 * text.size() + 2);
    // Every encoding but 0 is written as little-endian UTF-16 after the mark FF FE; the terminator
    // is one zero byte for encoding 0 and two otherwise.
    out.append(char(0xFF)).append(char(0xFE));
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    if (terminate) out.append(2, '\0');
    return out;
}

QByteArray BuildFrame23(const QByteArray& id, uint16_t flags, const QByteArray& content) {
    QByteArray f(10, '\0');
    // id must have at least four bytes; bytes 4-7 hold the size as a plain 32-bit big-endian
    // number, as ID3v2.3 expects, and bytes 8-9 the flags.
    std::memcpy(f.data(), id.constData(), 4);
    PutBE32(f.data() + 4, uint32_t(content.size()));
    f[8] = char(flags >> 8);
    f[9] = char(flags & 0xFF);
    return f + content;
}

namespace {
// ID3v2.2 identifiers that have an ID3v2.3 twin with the same content layout.
struct TIdPair {
    const char* v22;
    const char* v23;
};
// PIC is handled apart because its layout changes; an ID not listed here has no ID3v2.3 twin, and
// ConvertFrameTo23 drops its frame.
constexpr TIdPair IdMap22[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"},
    {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"},
    {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"},
    {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
    {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"}};

// Content layouts of frames that carry text, for changing their encoding:
// E encoding byte, L three language bytes, A terminated ISO-8859-1 string, B one byte,
// S terminated text, T text to the end (several values joined by "/"), R raw rest.
const char* layoutOf(const QByteArray& id) {
    if (id == "TXXX") return "EST";
    // The TXXX test must come first, since every ID starting with T would match here.
    if (id.startsWith('T')) return "ET";
    if (id == "WXXX") return "ESR";
    if (id == "COMM" || id == "USLT") return "ELST";
    if (id == "APIC") return "EABSR";
    if (id == "GEOB") return "EASSR";
    if (id == "USER") return "ELT";
    return nullptr;
}

// Rewrites a frame whose text is UTF-8 or UTF-16BE in encoding 0 or 1.
bool reencode(const QByteArray& id, QByteArray& c) {
    if (c.isEmpty()) return false;
    const uint8_t enc = uint8_t(c[0]);
    // Encodings 0 and 1 are valid in ID3v2.3, so such frames pass unchanged whatever their layout.
    if (enc < 2) return true;
    const char* layout = layoutOf(id);
    // A UTF-16BE or UTF-8 frame whose layout is unknown cannot be rewritten, and the false result
    // makes the caller drop it.
    if (enc > 3 || !layout) return false;
    struct Part {
        bool text;
        bool terminated;
        QString value;
        QByteArray raw;
    };
    std::vector<Part> parts;
    qsizetype pos = 1;
    for (const char* l = layout + 1; *l; ++l) {
        switch (*l) {
        case 'L':
        case 'B': {
            const qsizetype n = *l == 'L' ? 3 : 1;
            parts.push_back({false, false, {}, c.mid(pos, n)});
            pos += n;
            break;
        }
        case 'A': {
            const qsizetype next = SkipID3String(0, c, pos);
            parts.push_back({false, false, {}, c.mid(pos, next - pos)});
            pos = next;
            break;
        }
        case 'S': {
            const qsizetype next = SkipID3String(enc, c, pos);
            parts.push_back({true, true, DecodeID3Text(enc, c.constData() + pos, next - pos), {}});
            pos = next;
            break;
        }
        case 'T':
            parts.push_back({true, false, DecodeID3TextValues(enc, c, pos), {}});
            pos = c.size();
            break;
        case 'R':
            parts.push_back({false, false, {}, c.mid(pos)});
            pos = c.size();
            break;
        }
        // Content that ends before a fixed-size part is complete rejects the frame.
        if (pos > c.size()) return false;
    }
    uint8_t newEnc = 0;
    for (const Part& p : parts)
        if (p.text) newEnc = std::max(newEnc, ID3EncodingFor(p.value));
    QByteArray out(1, char(newEnc));
    for (const Part& p : parts)
        out += p.text ? EncodeID3Text(p.value, newEnc, p.terminated) : p.raw;
    c = out;
    return true;
}

QByteArray mimeOfImageFormat(const QByteArray& format) {
    const QByteArray f = format.toUpper();
    if (f == "PNG") return "image/png";
    if (f == "JPG") return "image/jpeg";
    // "-->" passes through as it is; any other format becomes "image/" plus its lower-case name,
    // so "GIF" gives "image/gif".
    if (f == "-->") return "-->";
    return "image/" + format.toLower();
}
} // namespace

bool ConvertFrameTo23(int version, QByteArray& id, uint16_t& flags, QByteArray& content) {
    if (version == 3) return true;
    if (version == 2) {
        flags = 0;
        if (id == "PIC") {
            // encoding, 3-character image format, picture type, description, data
            if (content.size() < 5) return false;
            id = "APIC";
            // The 3-character format becomes a terminated MIME type, and the picture type,
            // description and data follow unchanged: 01 "JPG" 03 ... becomes 01 "image/jpeg" 00 03
            // ....
            content =
                content.left(1) + mimeOfImageFormat(content.mid(1, 3)) + '\0' + content.mid(4);
            return true;
        }
        for (const TIdPair& p : IdMap22)
            if (id == p.v22) {
                id = p.v23;
                return true;
            }
        return false;
    }
    if (version != 4) return false;
    // Status flags move one bit up; the content has already been made plain.
    flags = uint16_t(((flags & 0x7000) << 1) & 0xE000);
    if (id == "TDOR") {
        id = "TORY";
        if (!reencode(id, content)) return false;
        // TORY keeps only the year: an encoding 0 frame keeps 1 + 4 bytes and an encoding 1 frame
        // 1 + 2 (mark) + 8 bytes, so "2001-05-12" leaves "2001".
        content = content.left(1 + (content[0] ? 2 + 8 : 4));
        return true;
    }
    // Other ID3v2.4 frames keep their ID and only have their text re-encoded.
    return reencode(id, content);
}
