// The launcher's progress and the desktop notifications on a private session bus: what a
// listener on the bus receives.
#include "LauncherEntry.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <cmath>

using namespace std::chrono_literals;

class TUpdateListener : public QObject {
    Q_OBJECT
public:
    struct TUpdate {
        QString uri;
        double progress;
        bool visible;
    };
    QList<TUpdate> Updates;

public slots:
    void Update(const QString& uri, const QVariantMap& properties) {
        Updates.append({uri, properties.value("progress", -1.0).toDouble(),
                        properties.value("progress-visible").toBool()});
    }
};

// A notification service as a desktop runs one: keeps what it is asked to show.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList Shown; // "summary|body|timeout"

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(hints);
        Shown << app + "|" + summary + "|" + body + "|" + QString::number(timeout);
        return uint(Shown.size());
    }
};

namespace {
// A dbus-daemon of our own, gone with the test.
class TPrivateBus {
public:
    TPrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        for (int i = 0; i < 50 && Address.isEmpty(); ++i) {
            daemon_.waitForReadyRead(100);
            Address = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~TPrivateBus() {
        QDBusConnection::disconnectFromBus("orv-launcher-sender");
        QDBusConnection::disconnectFromBus("orv-launcher-listener");
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    QDBusConnection Connect(const QString& name) const {
        return QDBusConnection::connectToBus(Address, name);
    }
    QString Address;

private:
    QProcess daemon_;
};
} // namespace

namespace {
void ensureApplication() {
    static int argc = 1;
    static char name[] = "launcher_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}
} // namespace

TEST(DesktopNotification, GoesToTheServiceWhenThereIsOneAndSaysSoWhenNot) {
    ensureApplication();
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection sender = bus.Connect("orv-launcher-sender");
    ASSERT_TRUE(sender.isConnected());
    // No service yet: the caller learns it and can show the tray's own balloon instead.
    EXPECT_FALSE(ShowDesktopNotification("Orvessa", "Artist: A - Title: T", 10000, sender));

    QDBusConnection service = bus.Connect("orv-launcher-listener");
    TFakeNotifications notifications;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &notifications,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    EXPECT_TRUE(ShowDesktopNotification("Orvessa", "Artist: A - Title: T", 10000, sender));
    EXPECT_TRUE(WaitUntil([&] { return !notifications.Shown.isEmpty(); }, 2000ms));
    EXPECT_EQ(notifications.Shown, QStringList{"Orvessa|Orvessa|Artist: A - Title: T|10000"});
}

TEST(LauncherEntry, SendsProgressOnlyWhenActiveAndWhenItChanges) {
    ensureApplication();
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection sender = bus.Connect("orv-launcher-sender");
    QDBusConnection listenerBus = bus.Connect("orv-launcher-listener");
    ASSERT_TRUE(sender.isConnected());
    ASSERT_TRUE(listenerBus.isConnected());
    TUpdateListener listener;
    ASSERT_TRUE(listenerBus.connect(QString(), TLauncherEntry::ObjectPath(),
                                    "com.canonical.Unity.LauncherEntry", "Update", &listener,
                                    SLOT(Update(QString, QVariantMap))));
    auto settle = [&](qsizetype count) {
        WaitUntil([&] { return listener.Updates.size() >= count; }, 2000ms);
        // Anything sent by mistake would come within this time as well.
        WaitUntil([] { return false; }, 150ms);
        return listener.Updates.size();
    };

    TLauncherEntry entry("application://orvessa.desktop", sender);
    // Not active yet (before the first mode switch): nothing goes out.
    EXPECT_FALSE(entry.SetProgress(0.25, true));
    EXPECT_EQ(settle(0), 0);
    // Activation sends the state held back, once.
    entry.SetActive(true);
    ASSERT_EQ(settle(1), 1);
    EXPECT_EQ(listener.Updates[0].uri, "application://orvessa.desktop");
    EXPECT_DOUBLE_EQ(listener.Updates[0].progress, 0.25);
    EXPECT_TRUE(listener.Updates[0].visible);

    struct TStep {
        double fraction;
        bool visible;
        bool sends;
    } steps[] = {
        {0.2504, true, false}, // the same thousandth: no signal
        {0.5, true, true},
        {0.5, true, false},
        {0.5, false, true},    // hidden
        {0.75, false, false},  // a hidden bar's value does not matter
        {0.75, true, true},    // shown again, at its new value
        {7.0, true, true},     // clamped to 1
        {1.0, true, false},
        {std::nan(""), true, true}, // nonsense counts as 0
    };
    qsizetype expected = 1;
    for (const TStep& s : steps) {
        EXPECT_EQ(entry.SetProgress(s.fraction, s.visible), s.sends) << s.fraction << " " << s.visible;
        if (s.sends) ++expected;
        ASSERT_EQ(settle(expected), expected) << s.fraction << " " << s.visible;
        if (s.sends) {
            EXPECT_EQ(listener.Updates.last().visible, s.visible);
            if (std::isfinite(s.fraction))
                EXPECT_DOUBLE_EQ(listener.Updates.last().progress, std::min(s.fraction, 1.0));
            else
                EXPECT_DOUBLE_EQ(listener.Updates.last().progress, 0.0);
        }
    }
}

#include "LauncherEntryTest.moc"
