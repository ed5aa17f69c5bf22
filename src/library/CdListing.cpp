/*
 * Builds an audio CD's library listing from the CD add-on's calls: the track count, the CD-TEXT
 * block and each track's length in bytes. CdTextValue looks up one key in the CD-TEXT block, and
 * ListCdTracks calls it for the album title, the performer and each track title, using language
 * texts when a key is missing. Each track with a readable length becomes one item whose file name
 * is a .cda name under root.
 */
#include "CdListing.h"
#include "DevicesLang.h"
#include "LangConsts.h"

#include <cstring>

namespace {
// CD audio is 44100 samples per second, 2 channels, 2 bytes each; a track of 35280000 bytes is 200
// seconds.
constexpr uint32_t kBytesPerSecond = 176400;
} // namespace

QString CdTextValue(const char* block, size_t maxBytes, const QString& key) {
    if (!block) return {};
    const QByteArray prefix = key.toUtf8() + '=';
    size_t p = 0;
    // The walk ends at the empty entry that closes the block, or at maxBytes; memchr never looks
    // past the bytes left.
    while (p < maxBytes && block[p]) {
        const void* nul = std::memchr(block + p, 0, maxBytes - p);
        const size_t len = nul ? size_t(static_cast<const char*>(nul) - (block + p)) : maxBytes - p;
        if (len >= size_t(prefix.size()) && std::memcmp(block + p, prefix.constData(), size_t(prefix.size())) == 0)
            return QString::fromUtf8(block + p + prefix.size(), qsizetype(len - size_t(prefix.size())));
        // An entry with no NUL runs to maxBytes, so no entry can follow it.
        if (!nul) break;
        p += len + 1;
    }
    return {};
}

TCdListing ListCdTracks(const QString& root, uint32_t drive, const TCdListingProcs& procs) {
    TCdListing out;
    if (!procs.GetTracks) return out;
    const uint32_t n = procs.GetTracks(drive);
    // Counts above 99 are treated as no audio disc, just like -1.
    if (n == uint32_t(-1) || n > 99) return out;
    out.AudioDisc = true;
    const char* text = procs.GetID ? procs.GetID(drive, 4) : nullptr;
    out.Album = CdTextValue(text, kMaxCdText, "TITLE0");
    out.HasAlbumTitle = !out.Album.isEmpty();
    if (!out.HasAlbumTitle) out.Album = LangText(SAudioCD);
    QString artist = CdTextValue(text, kMaxCdText, "PERFORMER0");
    if (artist.isEmpty()) artist = LangText(SUnknownArtist);
    QString base = root;
    while (base.endsWith('/')) base.chop(1);
    // Names and CD-TEXT keys count tracks from 1 (TITLE1, Track01.cda), while the add-on's track
    // index starts at 0, hence i - 1.
    for (uint32_t i = 1; i <= n; ++i) {
        const uint32_t bytes = procs.GetTrackLength ? procs.GetTrackLength(drive, i - 1) : uint32_t(-1);
        if (bytes == uint32_t(-1)) continue;
        TPlaylistItem e;
        e.SetArtist(artist);
        e.SetTitle(CdTextValue(text, kMaxCdText, QString("TITLE%1").arg(i)));
        // Track 7 without a CD-TEXT title becomes "Track 07".
        if (e.Title().isEmpty()) e.SetTitle(QString::asprintf("Track %.2u", i));
        e.SetAlbum(out.Album);
        e.SetTrack(QString::number(i));
        e.SetFilename(base + QString::asprintf("/Track%02u.cda", i));
        e.SetExtension(".cda");
        e.fSongLenght = int32_t(bytes / kBytesPerSecond);
        e.fHaveTag = true;
        out.Items.push_back(std::move(e));
    }
    return out;
}
