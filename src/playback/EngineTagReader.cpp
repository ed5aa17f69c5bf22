#include "EngineTagReader.h"
#include "AddonLoader.h"
#include "Engine.h"

std::optional<TTagReadResult> ReadTagsThroughEngine(const QString& path) {
    const uint32_t h = OpenDecodeChannel(path, 0);
    if (!h) return std::nullopt;
    TTagReadResult r;
    const uint64_t length = OrvChannelGetLength(h, ORV_POS_BYTE);
    r.Seconds = length == ORV_POS_ERROR ? 0 : OrvChannelBytes2Seconds(h, length);
    const auto tag = [h](const char* format) {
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
