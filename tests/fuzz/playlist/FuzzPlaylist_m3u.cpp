// M3U: "#EXTINF" lines with any comma position, lengths and display texts.
#include "FuzzEntry.h"
#include "PlaylistIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    int calls = 0;
    const int n = ParseM3uText(
        bytes, FuzzFolder,
        [&](const TPlaylistItem& e) {
            CheckEntry(e);
            if (e.Artist().isEmpty())
                std::abort(); // the name rule always gives an artist (the title may be empty)
            ++calls;
        },
        [&](const QString& raw) {
            if (raw.isEmpty()) std::abort(); // empty lines are skipped
            ++calls;
        });
    if (n != calls) std::abort();
    return 0;
}
