/*
 * Builds and compares playlist entries and reads or writes raw files for the tests. Each helper is
 * inline, so any test file may include this header.
 */
#pragma once
// Small helpers shared by the playlist tests.
#include "CommonProc.h"

#include <QFile>
#include <QString>
#include <vector>

// The extension comes from the file name through LowerExt, and every field not passed keeps
// TPlaylistItem's default.
inline TPlaylistItem MakeEntry(const QString& artist, const QString& title, const QString& file,
                               int32_t length = 0) {
    TPlaylistItem e;
    e.SetArtist(artist);
    e.SetTitle(title);
    e.SetFilename(file);
    e.SetExtension(LowerExt(file));
    e.fSongLenght = length;
    return e;
}

// Compares field by field, the shuffle mark included, so two different records can still match.
inline bool SameEntry(const TPlaylistItem& a, const TPlaylistItem& b) {
    return a.Artist() == b.Artist() && a.Title() == b.Title() && a.Album() == b.Album() &&
           a.Genre() == b.Genre() && a.Year() == b.Year() && a.Track() == b.Track() &&
           a.Filename() == b.Filename() && a.Extension() == b.Extension() &&
           a.fSongLenght == b.fSongLenght && a.fSize == b.fSize && a.fDate == b.fDate &&
           a.fIsZip == b.fIsZip && a.fHaveTag == b.fHaveTag && a.fShufflePlayed == b.fShufflePlayed;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A file that cannot be opened is skipped without any report.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
