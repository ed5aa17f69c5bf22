// ID3v1 reader over arbitrary bytes.
#include "ID3v1.h"
#include "TagSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTagSource source(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    TID3v1 tag;
    if (tag.ReadFromSource(source) && tag.Exists()) {
        (void)tag.Genre();
        // What we read must write back into a 128-byte block.
        if (tag.BuildTag().size() != 128)
            __builtin_trap();
    }
    return 0;
}
