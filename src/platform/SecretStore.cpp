// GLib's headers use "signals" as a name: they come before any Qt header, which this target
// builds without Qt's keywords.
#include <libsecret/secret.h>

#include "SecretStore.h"

namespace {
const SecretSchema* schema() {
    static const SecretSchema s = {"net.orvessa.Player.Password",
                                   SECRET_SCHEMA_NONE,
                                   {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The store is reached over the session bus. Losing that bus must not end the player (GLib
// would otherwise exit the process when the connection closes).
void keepRunningWithoutTheBus() {
    static const bool done = [] {
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        return true;
    }();
    (void)done;
}

// An error means the store could not be reached (no bus, no service, locked and refused);
// a lookup that simply finds nothing has no error.
TSecretStatus failed(GError* error) {
    g_error_free(error);
    return TSecretStatus::NoService;
}
} // namespace

TSecretStatus StoreSecret(const QString& key, const QString& secret, const QString& label) {
    keepRunningWithoutTheBus();
    GError* error = nullptr;
    const QByteArray k = key.toUtf8(), s = secret.toUtf8(), l = label.toUtf8();
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                   l.constData(), s.constData(), nullptr, &error,
                                                   "key", k.constData(), nullptr);
    if (error) return failed(error);
    return ok ? TSecretStatus::Ok : TSecretStatus::NoService;
}

TSecretLookup LookupSecret(const QString& key) {
    keepRunningWithoutTheBus();
    GError* error = nullptr;
    const QByteArray k = key.toUtf8();
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "key", k.constData(),
                                               nullptr);
    if (error) return {failed(error), {}};
    if (!found) return {TSecretStatus::NotFound, {}};
    TSecretLookup r{TSecretStatus::Ok, QString::fromUtf8(found)};
    secret_password_free(found);
    return r;
}

TSecretStatus ClearSecret(const QString& key) {
    keepRunningWithoutTheBus();
    GError* error = nullptr;
    const QByteArray k = key.toUtf8();
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "key", k.constData(), nullptr);
    if (error) return failed(error);
    return removed ? TSecretStatus::Ok : TSecretStatus::NotFound;
}
