#pragma once
// The records every window exchanges: a playlist entry, a tag set, sample and FFT blocks.

#include <QString>
#include <QStringList>
#include <cstdint>

struct TPlaylistItem {
    QString fArtist;
    QString fTitle;
    QString fAlbum;
    QString fGenre;
    QString fYear;
    QString fTrack;
    QString fFilename;       // path, URL, or "archive.zip/member/path" for a ZIP member
    QString fExtension;      // lower case, with its dot
    int32_t fSongLenght = 0; // whole seconds, 0 until read
    int32_t fSize = 0;       // low 32 bits of the byte size
    int32_t fDate = 0;       // packed date-time, see PackDateTime
    bool fIsZip = false;
    bool fHaveTag = false;
    bool fShufflePlayed = false;
};
using pPlaylistItem = TPlaylistItem*;

struct TTagItem {
    QString fTitle;
    QString fArtist;
    QString fAlbum;
    QString fGenre;
    QString fTrack;
    QString fYear;
};
using pTagItem = TTagItem*;

using TFFTData = float[1025];
using TWaveData = uint32_t[2049];
using TStringArray = QStringList;
