#pragma once
// The records every window exchanges: a playlist entry, a tag set, sample and FFT blocks.

#include "PlaylistItem.h"

#include <QString>
#include <QStringList>
#include <cstdint>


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
