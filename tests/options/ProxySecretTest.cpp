// The proxy's password and the desktop's secret store, on a session bus of the test's own (the
// user's store is never touched): without a store the password lasts the session and the page
// says so; with one (gnome-keyring on the private bus) it is kept there and read back by the
// next start. config.ini never holds it.
#include "CommonProc.h"
#include "DesktopServers.h"
#include "IniFile.h"
#include "SecretStore.h"
#include "TOptions.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
class TKeyring {
public:
    ~TKeyring() {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(3000)) daemon_.kill();
            daemon_.waitForFinished(3000);
        }
    }
    // An unlocked login collection on the current session bus, its files in `home`.
    bool Start(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_RUNTIME_DIR", home);
        daemon_.setProcessEnvironment(env);
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        // The login keyring's password comes on standard input, ended by its end.
        daemon_.start("sh", {"-c", "printf testpass | exec gnome-keyring-daemon --unlock "
                                   "--components=secrets --foreground"});
        if (!daemon_.waitForStarted(5000)) return false;
        // The store is asked only once it owns its name.
        QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
        for (int i = 0; i < 100 && !names->isServiceRegistered("org.freedesktop.secrets"); ++i)
            QThread::msleep(100);
        return LookupSecret("probe").Status != TSecretStatus::NoService;
    }

private:
    QProcess daemon_;
};

// A session bus that starts nothing by itself (no service files): a secret store is there
// only when the test starts one. One bus for the whole program, since the bus connection of
// a process is made once.
class TBareSessionBus : public TPrivateProcessServer {
public:
    bool Start(const QString& folder) {
        const QString config = folder + "/bus.conf";
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                folder.toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        return start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"},
                     "DBUS_SESSION_BUS_ADDRESS", QString());
    }
};

class ProxySecretTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "options_proxy_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        if (!TPrivateSessionBus::Available("dbus-daemon")) return;
        busFolder = new QTemporaryDir;
        bus = new TBareSessionBus;
        if (!bus->Start(busFolder->path())) busError = bus->Error() + " (no bus)";
    }
    static void TearDownTestSuite() {
        delete bus;
        delete busFolder;
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppDir = dir.path() + "/";
        if (!bus) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(busError.isEmpty()) << busError.toStdString();
    }
    void writeConfig(const QByteArray& text) {
        QFile f(dir.filePath("config.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray configText() {
        QFile f(dir.filePath("config.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool noteShown(const TOptions& o) { return o.lblProxyNote->isVisibleTo(o.lblProxyNote->parentWidget()); }

    QTemporaryDir dir;
    static inline QTemporaryDir* busFolder = nullptr;
    static inline TBareSessionBus* bus = nullptr;
    static inline QString busError;
};
} // namespace

TEST_F(ProxySecretTest, WithoutAStoreThePasswordLastsTheSessionAndThePageSaysSo) {
    writeConfig("[Options]\nIsDirectConnection=0\nProxyName=me:hunter2@proxy:3128\n");
    {
        TOptions options;
        EXPECT_EQ(options.ConnectionProxy(), "me:hunter2@proxy:3128");
        EXPECT_EQ(options.findChild<QLineEdit*>("ed_ProxyServer")->text(), "me@proxy:3128");
        EXPECT_TRUE(noteShown(options));
        ASSERT_TRUE(options.FormCloseQuery());
    }
    EXPECT_FALSE(configText().contains("hunter2"));
    TOptions next;
    EXPECT_EQ(next.ConnectionProxy(), "me@proxy:3128") << "no store: gone with the session";

    // A proxy without a user name has no password to keep: no note.
    writeConfig("[Options]\nIsDirectConnection=0\nProxyName=proxy:3128\n");
    TOptions plain;
    EXPECT_FALSE(noteShown(plain));
    EXPECT_EQ(plain.ConnectionProxy(), "proxy:3128");
}

TEST_F(ProxySecretTest, WithAStoreThePasswordIsKeptThereAndReadBackAtTheNextStart) {
    if (!TPrivateSessionBus::Available("gnome-keyring-daemon"))
        GTEST_SKIP() << "gnome-keyring-daemon is not installed";
    TKeyring keyring;
    ASSERT_TRUE(keyring.Start(dir.path())) << "the keyring did not answer on the private bus";

    writeConfig("[Options]\nIsDirectConnection=0\nProxyName=me:hunter2@proxy:3128\n");
    {
        TOptions options; // an older file's password moves to the store
        EXPECT_FALSE(noteShown(options));
        ASSERT_TRUE(options.FormCloseQuery());
    }
    EXPECT_FALSE(configText().contains("hunter2"));
    EXPECT_EQ(LookupSecret("proxy me@proxy:3128").Secret, "hunter2");
    {
        TOptions next;
        EXPECT_EQ(next.ConnectionProxy(), "me:hunter2@proxy:3128");
        // Typed into the box: stored, and the box keeps no password.
        auto* box = next.findChild<QLineEdit*>("ed_ProxyServer");
        box->setText("bob:s3cr:et@other:8080");
        emit box->editingFinished();
        EXPECT_EQ(box->text(), "bob@other:8080");
        EXPECT_EQ(next.ConnectionProxy(), "bob:s3cr:et@other:8080");
        ASSERT_TRUE(next.FormCloseQuery());
    }
    EXPECT_EQ(LookupSecret("proxy bob@other:8080").Secret, "s3cr:et");
    EXPECT_FALSE(configText().contains("s3cr"));
    EXPECT_EQ(ClearSecret("proxy bob@other:8080"), TSecretStatus::Ok);
    EXPECT_EQ(LookupSecret("proxy bob@other:8080").Status, TSecretStatus::NotFound);
}
