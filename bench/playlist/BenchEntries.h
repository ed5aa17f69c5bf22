/*
 * Builds a reproducible set of fully tagged playlist rows for the benchmarks. A Mersenne Twister
 * with a fixed seed fills every field, so each run and each benchmark that calls MakeBenchEntries
 * with the same count gets identical rows. The artist pool mixes accented, non-Latin and
 * case-differing names (such as "abc" against "ABC"), so sorting and searching meet those cases.
 */
#pragma once
// Realistic entries for the benchmarks: tagged rows of a large music collection.
#include "CommonProc.h"

#include <QString>
#include <memory>
#include <random>
#include <vector>

inline std::vector<std::unique_ptr<TPlaylistItem>> MakeBenchEntries(int count) {
    static const char* artists[] = {"Nina Simone", "Miles Davis", "Ärzte", "Björk",
                                    "Radiohead",   "abc",         "ABC",   "Les Négresses Vertes",
                                    "坂本龍一",    "Queen"};
    static const char* genres[] = {"Jazz", "Rock", "Pop", "Electronic", "Classical"};
    std::mt19937 rng(1234);
    std::vector<std::unique_ptr<TPlaylistItem>> list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<TPlaylistItem>();
        // One draw picks the artist for both the artist tag and the music folder in the filename,
        // so the path and the tag agree.
        const int a = int(rng() % 10);
        // The number suffix (0 to 499) spreads the ten base names over up to 5000 distinct artist
        // strings.
        e->SetArtist(QString::fromUtf8(artists[a]) + " " + QString::number(rng() % 500));
        e->SetTitle(QString("Song number %1 (live)").arg(rng() % 100000));
        e->SetAlbum(QString("Album %1").arg(rng() % 5000));
        e->SetGenre(genres[rng() % 5]);
        // Years fall in 1960 to 2019, and tracks in 1 to 20.
        e->SetYear(QString::number(1960 + rng() % 60));
        e->SetTrack(QString::number(1 + rng() % 20));
        // The track is zero-padded to two digits (7 becomes "07"), and the row index at the end
        // makes every filename distinct, even when all the drawn numbers repeat.
        e->SetFilename(QString("/home/user/Music/%1/Album %2/%3 - Song %4.mp3")
                           .arg(QString::fromUtf8(artists[a]))
                           .arg(rng() % 5000)
                           .arg(1 + rng() % 20, 2, 10, QChar('0'))
                           .arg(i));
        e->SetExtension(".mp3");
        // Length is below 600, size is below 20,000,000, and the stamp lies from 0x50000000 up to
        // below 0x60000000.
        e->fSongLenght = int32_t(rng() % 600);
        e->fSize = int32_t(rng() % 20000000);
        e->fDate = int32_t(0x50000000 + rng() % 0x10000000);
        e->fHaveTag = true;
        list.push_back(std::move(e));
    }
    return list;
}
