/*
 * Fills a TTagReadResult either from the quick header reader or from an engine decode channel and
 * its tag add-on, and reads module tags through the engine's module loader. Each engine path opens
 * a handle, copies the texts into QStrings and frees the handle before returning.
 */
#include "EngineTagReader.h"
#include "FileNames.h"
#include "AddonLoader.h"
#include "Engine.h"
#include "QuickTagReader.h"

std::optional<TTagReadResult> ReadTagsThroughEngine(const QString& path) {
    TQuickTags q;
    // When the quick reader cannot handle the file, the engine reads it instead.
    if (!QuickReadTags(path, q)) return ReadTagsWithEngine(path);
    TTagReadResult r;
    // MusicName stays empty on this path.
    r.Seconds = q.Seconds();
    r.Artist = q.Artist;
    r.Title = q.Title;
    r.Album = q.Album;
    r.Genre = q.Genre;
    r.Year = q.Year;
    r.Track = q.Track;
    return r;
}

std::optional<TTagReadResult> ReadTagsWithEngine(const QString& path) {
    const uint32_t h = OpenDecodeChannel(path, 0);
    // A zero handle means the file did not open, and nothing is returned.
    if (!h) return std::nullopt;
    TTagReadResult r;
    const uint64_t length = OrvChannelGetLength(h, ORV_POS_BYTE);
    // An unknown length gives 0 seconds rather than a failure.
    r.Seconds = length == ORV_POS_ERROR ? 0 : OrvChannelBytes2Seconds(h, length);
    const auto tag = [h](const char* format) {
        // Without the add-on's TAGS_Read, or with a null text, the tag comes back as an empty
        // string.
        const char* text = Addon.TAGS_Read ? Addon.TAGS_Read(h, format) : nullptr;
        return text ? QString::fromUtf8(text) : QString();
    };
    r.Artist = tag("%ARTI");
    r.Title = tag("%TITL");
    r.Album = tag("%ALBM");
    r.Genre = tag("%GNRE");
    r.Year = tag("%YEAR");
    r.Track = tag("%TRCK");
    if (const char* name = OrvChannelGetTags(h, ORV_TAG_MUSIC_NAME))
        r.MusicName = QString::fromLatin1(name).trimmed();
    OrvMusicFree(h);
    OrvStreamFree(h);
    return r;
}

bool ReadModuleTagsThroughEngine(const QString& file, TModuleTags& tags) {
    const uint32_t h = OrvMusicLoad(false, FileNameBytes(file).constData(), 0, 0,
                                    ORV_MUSIC_DECODE | ORV_MUSIC_PRESCAN, 44100);
    if (!h) return false;
    const auto text = [h](uint32_t tag) {
        const char* t = OrvChannelGetTags(h, tag);
        return t ? QString::fromLatin1(t) : QString();
    };
    tags.Name = text(ORV_TAG_MUSIC_NAME);
    tags.Message = text(ORV_TAG_MUSIC_MESSAGE);
    // The lists are cleared first so a reused TModuleTags keeps no earlier names. Name and Message
    // are always overwritten.
    tags.Instruments.clear();
    tags.Samples.clear();
    // Names are numbered from 0; the first missing one ends the list (at most 256 of each).
    for (uint32_t i = 0; i < 256; ++i) {
        const char* t = OrvChannelGetTags(h, ORV_TAG_MUSIC_INST + i);
        if (!t) break;
        tags.Instruments << QString::fromLatin1(t);
    }
    for (uint32_t i = 0; i < 256; ++i) {
        const char* t = OrvChannelGetTags(h, ORV_TAG_MUSIC_SAMPLE + i);
        if (!t) break;
        tags.Samples << QString::fromLatin1(t);
    }
    // Every text has already been copied into a QString before the handle is freed.
    OrvMusicFree(h);
    return true;
}
