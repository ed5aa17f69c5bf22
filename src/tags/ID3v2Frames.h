#pragma once
// Frame-level pieces of ID3v2: headers, the frame walk, text encodings and the conversion
// of frames of ID3v2.2 and ID3v2.4 tags into ID3v2.3 frames.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class TTagSource;

struct TID3v2Header {
    bool IsID3 = false;
    uint8_t Version = 0;
    uint8_t Revision = 0;
    uint8_t Flags = 0;
    int64_t TotalSize = 0; // header + frames (+ footer); 0 when it claims more than the file
    int64_t FileSize = 0;
};
// Reads the first 10 bytes; false when fewer than 10 can be read.
bool ReadID3v2Header(TTagSource& source, TID3v2Header& header);

struct TID3v2Frame {
    QByteArray ID;       // 3 characters in ID3v2.2, 4 otherwise
    uint16_t Flags = 0;  // the two flag bytes (0 in ID3v2.2)
    int64_t DataPos = 0; // where the content starts in the scanned source
    int64_t DataSize = 0;
};

// The frames of a tag lie in [start, end) of body; the walk stops at padding, at anything
// that is not a frame identifier and at a frame that claims more bytes than are left.
// visit returns false to stop early.
void ScanID3v2Frames(TTagSource& body, int version, int64_t start, int64_t end,
                     const std::function<bool(const TID3v2Frame&)>& visit);

// The bytes that carry a tag's frames: the file itself, or (for a tag unsynchronised as a
// whole) a decoded copy. Start and End delimit the frames, past any extended header.
struct TID3v2Body {
    TTagSource* Source = nullptr;
    int64_t Start = 0;
    int64_t End = 0;
};
// Returns false when the tag has no frames to read.
bool OpenID3v2Body(TTagSource& file, const TID3v2Header& header, TTagSource& decodedCopy,
                   TID3v2Body& body);

// Content of a frame without the extra header bytes (group id, data length) and with the
// frame's own unsynchronisation undone; false when the content cannot be read as plain
// bytes (compressed or encrypted).
bool FramePlainContent(int version, const TID3v2Frame& frame, QByteArray& data);

QByteArray RemoveUnsynchronisation(const QByteArray& data);

// Text of the given ID3v2 encoding (0 ISO-8859-1, 1 UTF-16 with BOM, 2 UTF-16BE, 3 UTF-8),
// up to the first terminator.
QString DecodeID3Text(uint8_t encoding, const char* p, qsizetype n);
// All the values of a text that may hold several, each terminated (ID3v2.4), joined by "/";
// empty values (a trailing terminator) are left out.
QString DecodeID3TextValues(uint8_t encoding, const QByteArray& data, qsizetype from);
// Position just after the terminated string starting at from (size of data when the string
// is not terminated).
qsizetype SkipID3String(uint8_t encoding, const QByteArray& data, qsizetype from);
// The encoding a text needs in an ID3v2.3 tag: 0 when ISO-8859-1 holds it, else 1.
uint8_t ID3EncodingFor(const QString& text);
// The bytes of text in encoding 0 or 1 (with its byte-order mark), optionally terminated.
QByteArray EncodeID3Text(const QString& text, uint8_t encoding, bool terminate);

// One ID3v2.3 frame: identifier, big-endian size, flags and content.
QByteArray BuildFrame23(const QByteArray& id, uint16_t flags, const QByteArray& content);

// Makes a frame of an ID3v2.2 or 2.4 tag fit for an ID3v2.3 tag (identifier, flags and text
// encodings). Frames of 2.3 tags come back unchanged. False when it cannot be carried over.
bool ConvertFrameTo23(int version, QByteArray& id, uint16_t& flags, QByteArray& content);

inline int64_t SyncSafe(const uint8_t* p) {
    return int64_t(p[0] & 0x7F) << 21 | int64_t(p[1] & 0x7F) << 14 | int64_t(p[2] & 0x7F) << 7 |
           int64_t(p[3] & 0x7F);
}
