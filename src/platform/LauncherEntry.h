#pragma once
// The position of what plays on the desktop's launcher (dock, task manager): the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus, with the progress and
// its visibility. A signal goes out only when what it says changes, never on every tick.

#include <QDBusConnection>
#include <QString>

class TLauncherEntry {
public:
    // appUri names the desktop file ("application://orvessa.desktop").
    explicit TLauncherEntry(const QString& appUri = QStringLiteral("application://orvessa.desktop"),
                            const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Nothing is sent until the entry is activated (after the first mode switch).
    void SetActive(bool on);
    bool Active() const { return active_; }
    // fraction: 0..1 (clamped), shown in thousandths; visible: whether the launcher shows it.
    // Returns whether a signal went out.
    bool SetProgress(double fraction, bool visible);
    int SignalsSent() const { return sent_; }

    static QString ObjectPath();

private:
    bool send();

    QString appUri_;
    QDBusConnection bus_;
    bool active_ = false;
    int permille_ = 0;
    bool visible_ = false;
    bool anySent_ = false;
    int sent_ = 0;
};

// A desktop notification (org.freedesktop.Notifications) with the program's name; false when
// no notification service answers on the session bus.
bool ShowDesktopNotification(const QString& summary, const QString& body, int timeoutMs,
                             const QDBusConnection& bus = QDBusConnection::sessionBus());
