/*
 * Keeps one process-wide list of add-on registrations in a function-local static, so the list
 * exists before the first registration; callers append to it, copy it, pick out the missing
 * required modules, or clear it.
 */
#include "AddonRegistry.h"

namespace {
TAddonRegistrations& registrations() {
    static TAddonRegistrations list;
    return list;
}
} // namespace

void RegisterAddon(const bool* flag, const QString& dllName, const TAddonExts& extensions,
                   const QString& filterLabel, bool required) {
    registrations().push_back({flag, dllName, extensions, filterLabel, required});
}

TAddonRegistrations GetAddonRegistrations() {
    return registrations();
}

QStringList MissingRequiredAddons() {
    QStringList missing;
    for (const auto& r : registrations())
        if (r.Required && !r.available()) missing << r.DllName;
    return missing;
}

void ClearAddonRegistrations() {
    registrations().clear();
}
