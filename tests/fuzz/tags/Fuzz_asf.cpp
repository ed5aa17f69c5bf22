// ASF header reader over arbitrary bytes.
#include "TagSource.h"
#include "WMAfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TTagSource source(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    TWMAfile wma;
    // A successful read of a valid header must give a channel mode ID from 1 to 6; anything else
    // traps.
    if (wma.ReadFromSource(source) && wma.Valid() &&
        (wma.ChannelModeID() < 1 || wma.ChannelModeID() > 6))
        __builtin_trap();
    return 0;
}
