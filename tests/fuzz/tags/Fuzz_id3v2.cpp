// ID3v2 reader, and the frame walk and conversions a save runs, over arbitrary bytes.
#include "ID3v2.h"
#include "TagSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTagSource source(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    TID3v2 tag;
    if (!tag.ReadFromSource(source))
        return 0;
    bool rewrite = false;
    const QByteArray built = tag.BuildTag(source, &rewrite);
    // The tag we would write must read back.
    if (!built.isEmpty()) {
        TTagSource again(built);
        TID3v2 back;
        if (!back.ReadFromSource(again) || back.Title() != tag.Title() ||
            back.Artist() != tag.Artist())
            __builtin_trap();
    }
    return 0;
}
