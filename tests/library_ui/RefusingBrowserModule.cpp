// A browser module whose browser never starts, as when Qt WebEngine is there but fails.
#include "BrowserPageApi.h"

extern "C" __attribute__((visibility("default"))) TBrowserPage* OrvCreateBrowserPage(QWidget*, const TBrowserHost*) {
    return nullptr;
}
