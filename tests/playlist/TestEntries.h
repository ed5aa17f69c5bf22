#pragma once
// Small helpers shared by the playlist tests.
#include "CommonProc.h"

#include <QFile>
#include <QString>
#include <vector>

inline TPlaylistItem MakeEntry(const QString& artist, const QString& title, const QString& file,
                               int32_t length = 0) {
    TPlaylistItem e;
    e.fArtist = artist;
    e.fTitle = title;
    e.fFilename = file;
    e.fExtension = LowerExt(file);
    e.fSongLenght = length;
    return e;
}

inline bool SameEntry(const TPlaylistItem& a, const TPlaylistItem& b) {
    return a.fArtist == b.fArtist && a.fTitle == b.fTitle && a.fAlbum == b.fAlbum &&
           a.fGenre == b.fGenre && a.fYear == b.fYear && a.fTrack == b.fTrack &&
           a.fFilename == b.fFilename && a.fExtension == b.fExtension &&
           a.fSongLenght == b.fSongLenght && a.fSize == b.fSize && a.fDate == b.fDate &&
           a.fIsZip == b.fIsZip && a.fHaveTag == b.fHaveTag && a.fShufflePlayed == b.fShufflePlayed;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
