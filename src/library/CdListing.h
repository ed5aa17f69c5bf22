#pragma once
// The tracks of an audio CD as library items, with the disc's CD-TEXT when it has some.

#include "CommonRecords.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

// The CD add-on's calls a listing needs (drive numbers as the add-on counts them).
struct TCdListingProcs {
    std::function<uint32_t(uint32_t drive)> GetTracks;                    // -1: no audio disc
    std::function<uint32_t(uint32_t drive, uint32_t track)> GetTrackLength; // bytes; -1 unknown
    std::function<const char*(uint32_t drive, uint32_t id)> GetID;       // id 4: CD-TEXT
};

// The value of key ("TITLE0") in a CD-TEXT block: NUL-terminated "KEY=value" texts ended by
// an empty one. Nothing past maxBytes is read, so a block without its end is safe.
QString CdTextValue(const char* block, size_t maxBytes, const QString& key);
// The most of a CD-TEXT block anyone reads: the add-on's block is small, and the bound keeps
// a block without its end from being walked on.
inline constexpr size_t kMaxCdText = 256 * 1024;

struct TCdListing {
    bool AudioDisc = false; // false: no audio disc (a data disc is added like a folder)
    QString Album;          // "Audio CD" without CD-TEXT
    bool HasAlbumTitle = false;
    std::vector<TPlaylistItem> Items;
};

// root: the drive's device or image path; the items are root + "/TrackNN.cda". A track whose
// length cannot be read (the data track of an enhanced CD) is left out.
TCdListing ListCdTracks(const QString& root, uint32_t drive, const TCdListingProcs& procs);
