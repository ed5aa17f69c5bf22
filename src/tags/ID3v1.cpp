/*
 * Reads, writes and removes the fixed 128-byte tag at the end of a file. ReadFromSource fills the
 * fields from the last 128 bytes. The setters and fromTagBytes keep text as ISO-8859-1 bytes no
 * longer than their field. BuildTag lays those bytes out at fixed offsets, and SaveToFile writes
 * the block over an existing tag or after the end of the file.
 */
#include "ID3v1.h"
#include "FileNames.h"

#include "ID3Genres.h"
#include "TagSource.h"
#include "TagText.h"

#include <QFile>
#include <cstring>

namespace {
constexpr int TagSize = 128;

// The last 128 bytes of the file, or false when the file cannot be read or is too short.
bool readTail(TTagSource& source, char* block) {
    return source.Size() >= TagSize && source.ReadAt(source.Size() - TagSize, block, TagSize);
}
} // namespace

void TID3v1::ResetData() {
    fExists = false;
    fVersion = TAG_VERSION_1_0;
    fTitle.clear();
    fArtist.clear();
    fAlbum.clear();
    fYear.clear();
    fComment.clear();
    fTrack = 0;
    fGenreID = NoGenre;
}

QString TID3v1::Genre() const {
    return GenreName(fGenreID);
}

QByteArray TID3v1::encode(const QString& text, int maxBytes) {
    // Characters without an ISO-8859-1 form become "?", the way the format has always
    // been written.
    const QByteArray bytes = text.toLatin1().left(maxBytes);
    return TrimRightTagText(QString::fromLatin1(bytes)).toLatin1();
}

QByteArray TID3v1::fromTagBytes(const char* p, int maxBytes) {
    // The text ends at the first zero byte and then goes through the same cut as a setter, so read
    // values and set values are held alike.
    return encode(QString::fromLatin1(CutAtZero(QByteArray(p, maxBytes))), maxBytes);
}

bool TID3v1::ReadFromSource(TTagSource& source) {
    ResetData();
    char b[TagSize];
    if (!readTail(source, b)) return false;
    // A readable file without "TAG" is a success, with Exists() false.
    if (std::memcmp(b, "TAG", 3) != 0) return true;
    fExists = true;
    // Version 1.1 puts a zero (or a space) at byte 125 and the track at byte 126: bytes 0 and 7
    // read as track 7 with a 28-byte comment, while two zeros read as 1.0 with a 30-byte comment.
    const bool v11 = (b[125] == 0 && b[126] != 0) || (b[125] == ' ' && b[126] != ' ');
    fVersion = v11 ? TAG_VERSION_1_1 : TAG_VERSION_1_0;
    fTitle = fromTagBytes(b + 3, 30);
    fArtist = fromTagBytes(b + 33, 30);
    fAlbum = fromTagBytes(b + 63, 30);
    fYear = fromTagBytes(b + 93, 4);
    fComment = fromTagBytes(b + 97, v11 ? 28 : 30);
    fTrack = v11 ? uint8_t(b[126]) : 0;
    fGenreID = uint8_t(b[127]);
    return true;
}

bool TID3v1::ReadFromFile(const QString& fileName) {
    return ReadTagFile(*this, fileName);
}

QByteArray TID3v1::BuildTag() const {
    QByteArray b(TagSize, '\0');
    std::memcpy(b.data(), "TAG", 3);
    std::memcpy(b.data() + 3, fTitle.constData(), size_t(fTitle.size()));
    std::memcpy(b.data() + 33, fArtist.constData(), size_t(fArtist.size()));
    std::memcpy(b.data() + 63, fAlbum.constData(), size_t(fAlbum.size()));
    std::memcpy(b.data() + 93, fYear.constData(), size_t(fYear.size()));
    std::memcpy(b.data() + 97, fComment.constData(), size_t(fComment.size()));
    // A zero track writes nothing here; with a short comment, bytes 125 and 126 stay zero and the
    // tag reads back as version 1.0.
    if (fTrack != 0) {
        b[125] = 0;
        b[126] = char(fTrack);
    }
    b[127] = char(fGenreID);
    return b;
}

bool TID3v1::SaveToFile(const QString& fileName) {
    const QByteArray tag = BuildTag();
    QFile file;
    if (!OpenFileByName(file, fileName, QIODevice::ReadWrite)) return false;
    // An existing tag is overwritten where it is, so the file is never left without one.
    int64_t pos = file.size();
    char old[TagSize];
    // Only a block that starts with "TAG" is taken as the old tag; any other file gets the new tag
    // appended at its end.
    if (pos >= TagSize && file.seek(pos - TagSize) && file.read(old, TagSize) == TagSize &&
        std::memcmp(old, "TAG", 3) == 0)
        pos -= TagSize;
    return file.seek(pos) && file.write(tag) == TagSize && file.flush();
}

bool TID3v1::RemoveFromFile(const QString& fileName) {
    TTagSource source;
    char b[TagSize];
    if (!source.OpenFile(fileName) || !readTail(source, b)) return false;
    if (std::memcmp(b, "TAG", 3) != 0) return true;
    QFile file;
    // Truncation drops exactly the last 128 bytes; a file without a tag is left as it is and
    // reports success.
    return OpenFileByName(file, fileName, QIODevice::ReadWrite) && file.resize(source.Size() - TagSize);
}
