// The header block of an "ICY 200 OK" answer split as curl hands it over: in pieces of
// sizes taken from the first byte. Whatever comes, the split keeps within the header limit
// and the bytes after the block are exactly the rest of the input.
#include "IcyParser.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    std::string raw, rest;
    TIcyHeaders headers;
    for (size_t pos = 0; pos < n; pos += piece) {
        const size_t len = std::min(piece, n - pos);
        const TIcyHeadResult r = SplitIcyHead(raw, text + pos, len, &headers, &rest);
        if (raw.size() > TIcyHeaders::kMaxHeaderBytes) std::abort();
        if (r == TIcyHeadResult::Bad) return 0;
        if (r == TIcyHeadResult::Done) {
            // The body starts right after the blank line; the rest of this piece is body.
            const std::string all(text, pos + len);
            const size_t end = all.find("\r\n\r\n");
            if (end == std::string::npos || rest != all.substr(end + 4)) std::abort();
            if (!headers.Complete() || headers.StatusLine().empty()) std::abort();
            (void)headers.HttpList();
            (void)headers.IcyList();
            (void)headers.MetaInt();
            return 0;
        }
    }
    return 0;
}
