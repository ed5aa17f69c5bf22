/*
 * Binds the hot-key table through the desktop's global-shortcuts portal over the session bus.
 * Start probes the portal, subscribes to the CreateSession request's Response and to Activated,
 * and sends CreateSession without waiting. onSessionCreated stores the session handle and sends
 * BindShortcuts with one shortcut per table row, and onBound records which rows the desktop kept.
 * The steps chain through Response signals, so nothing is bound until the desktop has answered
 * both requests; onActivated maps a shortcut id back to its row's action.
 */
#include "GlobalKeysPortal.h"
#include "SessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

namespace {
constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* ShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* RequestInterface = "org.freedesktop.portal.Request";

// The portal's shortcut entry, marshalled as a struct of an id string and a property map.
struct TPortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& a, const TPortalShortcut& s) {
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, TPortalShortcut& s) {
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

// A shortcut's id is its row in the table.
QString shortcutId(size_t row) {
    // A fixed prefix plus the row index; onBound and onActivated build the same string to find the
    // row again.
    return QString("orvessa-%1").arg(row);
}
} // namespace

Q_DECLARE_METATYPE(TPortalShortcut)

TShortcutPortal::TShortcutPortal(TGlobalKeysLog log) : log_(std::move(log)) {
    // Both the struct and its list must be registered before BindShortcuts marshals them or
    // onBound demarshals the reply.
    qDBusRegisterMetaType<TPortalShortcut>();
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
}

QString TShortcutPortal::requestPath(const QString& token) const {
    // The portal names a request after the caller's unique name and the token it chose.
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace('.', '_');
    // Example: the unique name ":1.42" becomes "1_42", giving
    // /org/freedesktop/portal/desktop/request/1_42/<token>.
    return QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool TShortcutPortal::Start() {
    if (!SessionBusConfigured()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage probe = QDBusMessage::createMethodCall(
        PortalService, PortalPath, "org.freedesktop.DBus.Properties", "Get");
    probe << QString(ShortcutsInterface) << QString("version");
    // A blocking read of the interface's version property, waiting at most 2 seconds; anything but
    // a reply means no portal.
    const QDBusMessage version = bus.call(probe, QDBus::Block, 2000);
    if (version.type() != QDBusMessage::ReplyMessage) return false;

    // Listen before asking, so that a quick answer is not missed.
    const QString token = "orvessa_session";
    bus.connect(PortalService, requestPath(token), RequestInterface, "Response", this,
                SLOT(onSessionCreated(uint, QVariantMap)));
    bus.connect(PortalService, PortalPath, ShortcutsInterface, "Activated", this,
                SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    QDBusMessage create =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                       "CreateSession");
    // handle_token fixes the request path subscribed to above; session_handle_token names the
    // session the portal creates.
    create << QVariantMap{{"handle_token", token}, {"session_handle_token", "orvessa"}};
    bus.asyncCall(create);
    if (log_) log_("Hot keys: asking the desktop's global-shortcuts portal");
    return true;
}

void TShortcutPortal::onSessionCreated(uint response, const QVariantMap& results) {
    // session_ is taken from the reply even on failure; a non-zero response or a missing handle
    // ends the chain here.
    session_ = results.value("session_handle").toString();
    if (response != 0 || session_.isEmpty()) {
        if (log_) log_("Hot keys are off: the global-shortcuts portal gave no session");
        return;
    }
    QList<TPortalShortcut> shortcuts;
    const auto& table = HotKeyTable();
    // One shortcut per row: the id comes from shortcutId, and the row's name and trigger become
    // the description and the preferred trigger.
    for (size_t row = 0; row < table.size(); ++row)
        shortcuts << TPortalShortcut{shortcutId(row),
                                     {{"description", QString(table[row].name)},
                                      {"preferred_trigger", QString(table[row].trigger)}}};
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = "orvessa_bind";
    bus.connect(PortalService, requestPath(token), RequestInterface, "Response", this,
                SLOT(onBound(uint, QVariantMap)));
    QDBusMessage bind =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                       "BindShortcuts");
    // Arguments: the session handle as an object path, the shortcut list, an empty parent-window
    // string, and options carrying the bind request's token.
    bind << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{"handle_token", token}};
    bus.asyncCall(bind);
}

void TShortcutPortal::onBound(uint response, const QVariantMap& results) {
    // Cleared first, so a later answer replaces the list rather than extending it and a refusal
    // leaves it empty.
    bound_.clear();
    if (response != 0) {
        if (log_) log_("Hot keys are off: the desktop refused the global shortcuts");
        return;
    }
    QList<TPortalShortcut> shortcuts;
    // The reply lists the shortcuts the desktop kept; each id is mapped back to its row, and each
    // name is added once, in the reply's order.
    results.value("shortcuts").value<QDBusArgument>() >> shortcuts;
    const auto& table = HotKeyTable();
    for (const TPortalShortcut& s : shortcuts)
        for (size_t row = 0; row < table.size(); ++row)
            if (s.id == shortcutId(row) && !bound_.contains(table[row].name))
                bound_ << table[row].name;
    if (log_) log_(QString("Hot keys through the portal: %1 bound").arg(bound_.size()));
}

void TShortcutPortal::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                  const QVariantMap&) {
    // Activations belonging to other sessions of the same portal are ignored.
    if (session.path() != session_) return;
    const auto& table = HotKeyTable();
    for (size_t row = 0; row < table.size(); ++row)
        if (id == shortcutId(row)) emit Activated(table[row].action);
}
