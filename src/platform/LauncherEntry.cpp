/*
 * Publishes playback progress as a launcher-entry Update signal on the session bus, and sends
 * desktop notifications. TLauncherEntry always records the latest progress, but sends only on a
 * change and only while active; SetActive(true) resends the last recorded state.
 */
#include "LauncherEntry.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

TLauncherEntry::TLauncherEntry(const QString& appUri, const QDBusConnection& bus)
    : appUri_(appUri), bus_(bus) {}

QString TLauncherEntry::ObjectPath() {
    return QStringLiteral("/com/canonical/unity/launcherentry/orvessa");
}

void TLauncherEntry::SetActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    if (on && anySent_) send(); // what changed while inactive
}

bool TLauncherEntry::SetProgress(double fraction, bool visible) {
    const int permille =
        std::isfinite(fraction) ? int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)) : 0;
    // A hidden bar's value means nothing: it does not count as a change.
    const bool changed = !anySent_ || visible != visible_ || (visible && permille != permille_);
    // Stored even when unchanged, so a later send carries the latest value.
    permille_ = permille;
    visible_ = visible;
    if (!changed) return false;
    anySent_ = true;
    // While inactive the change is only recorded and anySent_ is set, so SetActive(true) sends it
    // later.
    return active_ && send();
}

bool TLauncherEntry::send() {
    if (!bus_.isConnected()) return false;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), double(permille_) / 1000.0);
    properties.insert(QStringLiteral("progress-visible"), visible_);
    signal << appUri_ << properties;
    // sent_ counts only the signals the bus accepted.
    if (!bus_.send(signal)) return false;
    ++sent_;
    return true;
}

bool ShowDesktopNotification(const QString& summary, const QString& body, int timeoutMs,
                             const QDBusConnection& bus) {
    static const QString service = QStringLiteral("org.freedesktop.Notifications");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/freedesktop/Notifications",
                                                       service, QStringLiteral("Notify"));
    // Notify's arguments: application name, 0 to replace no earlier notice, icon, summary, body,
    // no actions, no hints, and the timeout in ms.
    call << QStringLiteral("Orvessa") << 0u << QStringLiteral("dialog-information") << summary
         << body << QStringList() << QVariantMap() << timeoutMs;
    // Nobody waits for the answer: the notice is on its way or it is not.
    return bus.send(call);
}
