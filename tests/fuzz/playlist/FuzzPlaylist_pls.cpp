// PLS: keys and counts come from outside; the entry count is bounded by the lines.
#include "FuzzEntry.h"
#include "PlaylistIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    int added = 0;
    const int n = ParsePlsText(bytes, FuzzFolder, [&](const TPlaylistItem& e) {
        CheckEntry(e);
        ++added;
    });
    if (n != added || added > bytes.count('\n') + bytes.count('\r') + 1) std::abort();
    return 0;
}
