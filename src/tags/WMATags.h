#pragma once
// The attributes of WMA (ASF) files: title, artist, album, lyrics and the others the tag
// editor shows. Read and written through TagLib's ASF support under the attribute names
// and types of the Windows Media format.

#include <QString>
#include <cstdint>

struct TTagsData {
    QString Encoder, Version, Genre, Author, Title, Album, Composer, Url, Track, Year, CopyRight;
    QString Comments, Lyrics;
    uint32_t BitRate = 0; // bits per second
    int64_t Duration = 0; // milliseconds
    int64_t Filesize = 0; // bytes
    bool VBR = false;
};

// Fills data from the file's attributes. False, with the message for the user in *error,
// when the file is missing or is not an ASF file.
bool ReadWMATags(const QString& fileName, TTagsData& data, QString* error = nullptr);
// Writes the record's attributes into the file: a non-empty field replaces or adds its
// attribute as a string, an empty one deletes it. The file is rewritten through a
// temporary file.
// A value too long for the format is refused before anything is written, the file untouched.
bool WriteWMATags(const QString& fileName, const TTagsData& data, QString* error = nullptr);
// The message for the first value the format cannot hold, or an empty text.
QString CheckWMAValues(const TTagsData& data);
