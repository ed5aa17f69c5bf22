// An ICY metadata block of any bytes, decoded as the main window decodes it, through the
// stream-title parser. Artist and title are pieces of the text, never more.
#include "NowPlaying.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const QString& meta :
         {QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)),
          QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size))}) {
        const auto t = ParseStreamTitle(meta);
        if (!t) continue;
        if (t->artist.size() + t->title.size() > meta.size()) std::abort();
        if (!meta.contains(t->title) || !meta.contains(t->artist)) std::abort();
    }
    return 0;
}
