// WAV header reader over arbitrary bytes.
#include "TagSource.h"
#include "WAVfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTagSource source(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    TWAVfile wav;
    // The getters run only after a successful read, so the sanitizers can catch bad accesses
    // inside them.
    if (wav.ReadFromSource(source)) {
        (void)wav.Duration();
        (void)wav.Format();
        (void)wav.ChannelMode();
        // A valid header must not claim more bytes than the file holds.
        if (wav.Valid() && wav.HeaderSize() > wav.FileSize())
            __builtin_trap();
    }
    return 0;
}
