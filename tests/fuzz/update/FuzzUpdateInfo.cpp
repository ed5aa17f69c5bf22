// A description file of any bytes: every value found is non-empty, trimmed and on one line,
// its version packs without trouble, and the plain text made of it keeps no control characters.
#include "UpdateCheck.h"

#include <cstdlib>

namespace {
void checkValue(const QString& v) {
    if (v.isNull()) return;
    if (v.isEmpty() || v != v.trimmed() || v.contains('\n') || v.contains('\r')) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TUpdateInfo info = ScanUpdateInfo(bytes);
    for (const QString* v : {&info.Version, &info.UrlLinux64, &info.Url, &info.UrlWhatsNew,
                             &info.UrlWin32, &info.UrlWin64, &info.UrlEula})
        checkValue(*v);
    // Packing the same text twice gives the same number (no reads outside the parts).
    if (VersionToNumber(info.Version) != VersionToNumber(info.Version)) std::abort();
    (void)IsWebAddress(DownloadAddress(info, "https://example.org/Orvessa.INF"));
    for (const QChar c : PlainServerText(bytes))
        if (c == '\r' || (c.category() == QChar::Other_Control && c != '\n' && c != '\t')) std::abort();
    return 0;
}
