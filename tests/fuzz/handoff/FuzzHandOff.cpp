// Bytes from a local client: framing, parameter lists and action texts.
#include "HandOffProtocol.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray buffer(reinterpret_cast<const char*>(data), qsizetype(size));
    HandOff::Message m;
    while (HandOff::TakeMessage(buffer, &m) == HandOff::ParseResult::Complete) {
        HandOff::DecodeParams(m.data);
        HandOff::DecodeText(m.data);
    }
    HandOff::DecodeParams(buffer);
    HandOff::DecodeText(buffer);
    return 0;
}
