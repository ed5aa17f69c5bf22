/*
 * Builds and parses the byte messages exchanged by the single-instance hand-off. Encoders append
 * little-endian u32 header fields and UTF-16 code units with 0 terminators, and decoders read them
 * back, returning nullopt for a malformed body. TakeMessage works on a receive buffer that grows
 * with each read: it leaves the buffer untouched until a whole message is present, then removes
 * exactly that message from the front.
 */
#include "HandOffProtocol.h"

#include <QtEndian>

namespace HandOff {

// Writes v as four little-endian bytes, so the layout is the same whatever the host byte order.
static void appendU32(QByteArray& b, uint32_t v) {
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

// Each QChar is one UTF-16 code unit, so characters outside the basic plane go out as their two
// surrogates and come back intact. A 0 character inside s would end the text early for the
// decoders.
static void appendUtf16(QByteArray& b, const QString& s) {
    for (QChar c : s) {
        char raw[2];
        qToLittleEndian<uint16_t>(c.unicode(), raw);
        b.append(raw, 2);
    }
    b.append("\0\0", 2);
}

QByteArray EncodeParams(const QStringList& params) {
    QByteArray b;
    for (const QString& p : params)
        appendUtf16(b, p);
    // This extra 0 unit ends the list. An empty list is just these two bytes, which DecodeParams
    // reads back as an empty list. For example, {"a"} gives the units a,0,0, which is 6 bytes.
    b.append("\0\0", 2);
    return b;
}

QByteArray EncodeText(const QString& text) {
    QByteArray b;
    appendUtf16(b, text);
    return b;
}

QByteArray EncodeMessage(const Message& m) {
    QByteArray b;
    appendU32(b, kMagic);
    appendU32(b, m.kind);
    appendU32(b, m.tag);
    // The count covers only the body, not the 16-byte header.
    appendU32(b, uint32_t(m.data.size()));
    b.append(m.data);
    return b;
}

// i counts UTF-16 units, not bytes, and callers keep it below size()/2.
static char16_t charAt(const QByteArray& data, qsizetype i) {
    return qFromLittleEndian<uint16_t>(data.constData() + 2 * i);
}

std::optional<QStringList> DecodeParams(const QByteArray& data) {
    const qsizetype n = data.size() / 2;
    // An odd byte count cannot be whole UTF-16 units, and an empty body has no closing 0.
    if (data.size() % 2 != 0 || n == 0) return std::nullopt;
    QStringList params;
    qsizetype i = 0;
    // A 0 unit where a parameter would begin is the list terminator. For example, the units
    // a,0,b,c,0,0 give {"a","bc"}.
    while (i < n && charAt(data, i) != 0) {
        QString p;
        while (i < n && charAt(data, i) != 0)
            p += QChar(charAt(data, i++));
        if (i >= n) return std::nullopt; // text without its terminator
        params << p;
        ++i;
    }
    if (i >= n) return std::nullopt; // the closing 0 is missing
    return params;
}

std::optional<QString> DecodeText(const QByteArray& data) {
    const qsizetype n = data.size() / 2;
    QString text;
    // A trailing odd byte is ignored, and so is everything after the first 0 unit.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = charAt(data, i);
        if (c == 0) return text;
        text += QChar(c);
    }
    return std::nullopt;
}

ParseResult TakeMessage(QByteArray& buffer, Message* out) {
    // NeedMore leaves the buffer as it is, so the caller can append the next read and try again.
    if (buffer.size() < qsizetype(kHeaderSize)) return ParseResult::NeedMore;
    const char* h = buffer.constData();
    if (qFromLittleEndian<uint32_t>(h) != kMagic) return ParseResult::Invalid;
    const uint32_t count = qFromLittleEndian<uint32_t>(h + 12);
    // The size is checked before waiting for the body, so a huge count is refused at once rather
    // than buffered up to.
    if (count > kMaxBody) return ParseResult::Invalid;
    if (buffer.size() < qsizetype(kHeaderSize + count)) return ParseResult::NeedMore;
    out->kind = qFromLittleEndian<uint32_t>(h + 4);
    out->tag = qFromLittleEndian<uint32_t>(h + 8);
    out->data = buffer.mid(kHeaderSize, count);
    // Only this message is removed, and any bytes after it stay for the next call.
    buffer.remove(0, kHeaderSize + count);
    return ParseResult::Complete;
}

} // namespace HandOff
