// The own binary format: a count larger than what is left must fail, never allocate.
#include "FuzzEntry.h"
#include "PlaylistIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    int added = 0;
    int reported = 0;
    ParseOplImage(
        bytes, FuzzFolder,
        [&](const TPlaylistItem& e) {
            CheckEntry(e, false);
            ++added;
        },
        &reported);
    // Every record takes at least 47 bytes after the 5-byte header.
    if (added != reported || qsizetype(added) * 47 > qMax<qsizetype>(bytes.size() - 5, 0))
        std::abort();
    return 0;
}
