// The ICY parsers over arbitrary input: the first byte picks the metaint, the rest is split
// into header lines, fed to the demuxer in uneven pieces and read as a playlist.

#include "IcyParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TIcyHeaders headers;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        eol = eol == std::string::npos ? text.size() : eol + 1;
        if (!headers.AddLine(text.data() + pos, eol - pos)) break;
        pos = eol;
    }
    (void)headers.HttpList();
    (void)headers.IcyList();
    const long headerMetaInt = headers.MetaInt();
    const long metaInt = headerMetaInt > 0 ? headerMetaInt : long(data[0]) + 1;
    TIcyDemuxer demux(metaInt);
    std::string audio;
    std::vector<std::string> metas;
    for (size_t i = 0, step = 1; i < text.size(); i += step, step = step * 3 % 97 + 1)
        demux.Feed(data + 1 + i, std::min(step, text.size() - i), &audio, &metas);
    // Every input byte is audio or metadata framing, never more.
    if (audio.size() > text.size()) __builtin_trap();
    for (const auto& m : metas) {
        if (m.size() > 255 * 16) __builtin_trap();
        (void)IcyStreamTitle(m);
    }
    (void)IcyStreamTitle(text);
    (void)FirstPlaylistUrl(text);
    (void)LooksLikeNetPlaylist(text, text);
    return 0;
}
