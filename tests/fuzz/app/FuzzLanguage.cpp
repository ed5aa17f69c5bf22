// A language file of any bytes: sections, constants and window texts, in any encoding.
#include "Languages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto sections = ParseLanguageText(bytes);
    for (auto s = sections.begin(); s != sections.end(); ++s) {
        // Section names are kept lower case and never empty of meaning: "[]" gives "".
        if (s.key() != s.key().toLower()) std::abort();
        for (auto k = s.value().begin(); k != s.value().end(); ++k)
            if (k.key().isEmpty() || k.key().contains('\n')) std::abort();
    }
    return 0;
}
