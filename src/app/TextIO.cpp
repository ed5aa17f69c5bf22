// UTF-8 strings and lines, whole-file readers and the encoding detection.
#include "CommonProc.h"
#include "SafeFile.h"
#include "TextFiles.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QtEndian>
#include <stdexcept>

// A 4-byte little-endian byte count followed by the UTF-8 bytes; an empty text writes only a count
// of 0.
void WriteUtf8String(QIODevice& stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char count[4];
    qToLittleEndian<int32_t>(int32_t(utf8.size()), count);
    stream.write(count, 4);
    if (!utf8.isEmpty()) stream.write(utf8);
}

QString ReadUtf8String(QIODevice& stream) {
    char raw[4];
    // A short read, or a count of zero or less, gives "".
    if (stream.read(raw, 4) != 4) return {};
    const int32_t count = qFromLittleEndian<int32_t>(raw);
    if (count <= 0) return {};
    // Never trust the count: a damaged file must not make us allocate gigabytes.
    if (!stream.isSequential() && count > stream.bytesAvailable()) {
        // Moving to the end makes later reads of the same stream find nothing either.
        stream.seek(stream.size());
        return {};
    }
    // On a sequential stream the count is not checked against what is available, and read returns
    // what arrives.
    const QByteArray bytes = stream.read(count);
    return QString::fromUtf8(bytes);
}

void WriteUtf8Line(QIODevice& stream, const QString& text) {
    stream.write(text.toUtf8());
    // Each line ends with CR LF whatever the platform.
    stream.write("\r\n", 2);
}

QString ReadUtf8File(const QString& file) {
    QByteArray bytes;
    QString error;
    // Throws runtime_error naming the file and the reason whenever the read fails; a UTF-8 BOM is
    // then removed before decoding.
    if (ReadRegularFile(file, MaxTextFileBytes, &bytes, &error) != TReadStatus::Ok)
        throw std::runtime_error(
            QString("Cannot open file \"%1\". %2").arg(file, error).toStdString());
    if (bytes.size() > 2 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// Checks only the pattern of lead and continuation bytes: C3 A9 passes, while a lone E9 fails
// because no continuation byte follows.
bool IsValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = p[i++];
        int follow;
        if (lead < 0x80)
            follow = 0;
        else if ((lead & 0xE0) == 0xC0)
            follow = 1;
        else if ((lead & 0xF0) == 0xE0)
            follow = 2;
        else if ((lead & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        for (int k = 0; k < follow; ++k, ++i)
            if (i >= n || (p[i] & 0xC0) != 0x80) return false;
    }
    return true;
}

// Each byte becomes exactly one character; only bytes 0x80..0x9F go through the table, and all
// others keep their own code.
QString DecodeWindows1252(const QByteArray& bytes) {
    // 0x80..0x9F differ from Latin-1; the five undefined codes map to themselves.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = uchar(bytes[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return out;
}

QString DecodeTextAutoDetect(const QByteArray& bytes) {
    // BOMs are checked before UTF-8 validity, and plain ASCII passes as UTF-8, so Windows-1252 is
    // used only for bytes that are not valid UTF-8.
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFE && uchar(bytes[1]) == 0xFF)
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
}

QStringList SplitTextLines(QString text) {
    if (text.isEmpty()) return {};
    // Lines end with CR LF, LF or a lone CR; a final line break adds no empty line.
    text.replace("\r\n", "\n").replace('\r', '\n');
    // "a\r\nb\r" becomes "a\nb" and gives "a" and "b"; a lone "\n" gives one empty line.
    if (text.endsWith('\n')) text.chop(1);
    return text.split('\n');
}

void LoadTextAutoDetect(QStringList& list, const QString& file) {
    // Cleared first, so a file that cannot be read leaves the list empty.
    list.clear();
    QByteArray bytes;
    if (ReadRegularFile(file, MaxTextFileBytes, &bytes) != TReadStatus::Ok) return;
    list = SplitTextLines(DecodeTextAutoDetect(bytes));
}
