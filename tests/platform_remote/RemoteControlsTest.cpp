// The running player driven from outside. Media controls: playerctl on a private session bus
// plays, pauses, seeks, skips and reads tagged files heard on a private sound server, and the
// bus carries no property change while nothing but the position moves. Hot keys: on a private
// X server, xdotool's keys reach the player, and a key another client holds registers
// nothing while the rest keep working.
#include "AudioFixtures.h"
#include "DesktopServers.h"
#include "PlayerProcess.h"
#include "PulseTestServer.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

using namespace std::chrono_literals;

namespace {
void ensureApplication() {
    static int argc = 1;
    static char name[] = "remote_controls_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString playerctl(const QStringList& args) {
    return run("playerctl", QStringList{"-p", "orvessa"} + args);
}

void writeConfig(const QString& home, int device, int volume) {
    QFile f(home + "/config.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QString("[Playback]\nSelectedOutput=%1\nVolume=%2\n").arg(device).arg(volume).toUtf8());
}

bool waitFor(const QStringList& args, const QString& expected, std::chrono::milliseconds limit = 5s) {
    return WaitUntil([&] { return playerctl(args) == expected; }, limit, 20ms);
}
} // namespace

// What the player says on the bus besides method replies.
class TBusWatcher : public QObject {
    Q_OBJECT
public:
    QList<QStringList> Changes; // the property names of each PropertiesChanged
    QList<qlonglong> Seeks;

public slots:
    void onChanged(const QString&, const QVariantMap& changed, const QStringList&) {
        Changes << changed.keys();
    }
    void onSeeked(qlonglong position) { Seeks << position; }
};

TEST(MediaControls, PlayerctlDrivesAndReadsThePlayer) {
    ensureApplication();
    TPulseTestServer pa;
    ASSERT_TRUE(pa.Start()) << pa.Error();
    TPrivateSessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    QTemporaryDir home;
    writeConfig(home.path(), 1, 100); // the sound server's default sink, full volume

    const std::string wavA = home.filePath("a.wav").toStdString();
    const std::string wavB = home.filePath("b.wav").toStdString();
    const QString mp3A = home.filePath("morning.mp3"), mp3B = home.filePath("evening.mp3");
    ASSERT_TRUE(MakeSine(wavA, 440, 12, 0.5));
    ASSERT_TRUE(MakeSine(wavB, 880, 12, 0.5));
    ASSERT_TRUE(MakeTaggedMp3(wavA, mp3A.toStdString(), "Ada Example", "Morning Tune", "Dawn",
                              "2020", "1", "Pop"));
    ASSERT_TRUE(MakeTaggedMp3(wavB, mp3B.toStdString(), "Ada Example", "Evening Song", "Dusk",
                              "2020", "2", "Pop"));

    TPlayerProcess player(home.path());
    player.Start({mp3A, mp3B});
    ASSERT_TRUE(player.WaitForLog("Media controls (MPRIS) on the session bus")) << player.Log().toStdString();

    QDBusConnection watch = QDBusConnection::connectToBus(bus.Value(), "watch");
    ASSERT_TRUE(watch.isConnected());
    TBusWatcher watcher;
    watch.connect(QString(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                  "PropertiesChanged", &watcher, SLOT(onChanged(QString, QVariantMap, QStringList)));
    watch.connect(QString(), "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Seeked",
                  &watcher, SLOT(onSeeked(qlonglong)));

    EXPECT_EQ(playerctl({"status"}), "Stopped");
    EXPECT_EQ(run("playerctl", {"-l"}), "orvessa");

    // Play-pause from idle plays the first entry, heard on the sink.
    playerctl({"play-pause"});
    ASSERT_TRUE(waitFor({"status"}, "Playing")) << player.Log().toStdString();
    ASSERT_TRUE(waitFor({"metadata", "title"}, "Morning Tune"));
    const QStringList meta =
        playerctl({"metadata", "--format",
                   "{{xesam:artist}}|{{xesam:album}}|{{xesam:url}}|{{mpris:length}}"})
            .split('|');
    ASSERT_EQ(meta.size(), 4);
    EXPECT_EQ(meta[0], "Ada Example");
    EXPECT_EQ(meta[1], "Dawn");
    EXPECT_EQ(meta[2], QUrl::fromLocalFile(mp3A).toString());
    EXPECT_NEAR(meta[3].toDouble(), 12e6, 0.3e6);
    // The volume follows both ways: set through the bus, read back, and heard. The level
    // rises over the first seconds of a track: compare once it has settled.
    ASSERT_TRUE(WaitUntil([] { return playerctl({"position"}).toDouble() >= 3.0; }, 6s));
    auto record = [&](const char* name) {
        const std::string wav = home.filePath(name).toStdString();
        EXPECT_TRUE(pa.StartRecording(wav)) << pa.Error();
        WaitUntil([] { return false; }, 1000ms);
        pa.StopRecording();
        return AnalyseWav(wav, 0, 0.2, 0.6);
    };
    playerctl({"volume", "0.5"});
    ASSERT_TRUE(waitFor({"volume"}, "0.500000"));
    const TSoxStats half = record("half.wav");
    playerctl({"volume", "1.0"});
    ASSERT_TRUE(waitFor({"volume"}, "1.000000"));
    const TSoxStats full = record("full.wav");
    ASSERT_TRUE(half.ok && full.ok);
    EXPECT_NEAR(full.roughFrequency, 440, 40);
    EXPECT_GT(full.rmsAmplitude, 0.1);
    EXPECT_GT(half.rmsAmplitude, full.rmsAmplitude * 0.35);
    EXPECT_LT(half.rmsAmplitude, full.rmsAmplitude * 0.65);

    // While it just plays on, nothing is announced: the position is read when asked.
    watcher.Changes.clear();
    const double before = playerctl({"position"}).toDouble();
    WaitUntil([] { return false; }, 1500ms);
    const double after = playerctl({"position"}).toDouble();
    EXPECT_GT(after, before + 1.0);
    EXPECT_TRUE(watcher.Changes.isEmpty()) << watcher.Changes.size() << " PropertiesChanged";

    // An absolute position on the open entry jumps there and says so.
    playerctl({"position", "5"});
    EXPECT_TRUE(WaitUntil([&] { return !watcher.Seeks.isEmpty(); }, 3s));
    if (!watcher.Seeks.isEmpty()) {
        EXPECT_NEAR(double(watcher.Seeks.last()), 5e6, 0.3e6);
    }
    const double moved = playerctl({"position"}).toDouble();
    EXPECT_GE(moved, 5.0);
    EXPECT_LT(moved, 6.5);
    // A position meant for another entry is ignored.
    QDBusMessage stale = QDBusMessage::createMethodCall(
        "org.mpris.MediaPlayer2.orvessa", "/org/mpris/MediaPlayer2",
        "org.mpris.MediaPlayer2.Player", "SetPosition");
    stale << QVariant::fromValue(QDBusObjectPath("/org/orvessa/Player/Track/99"))
          << qlonglong(1'000'000);
    EXPECT_EQ(watch.call(stale).type(), QDBusMessage::ReplyMessage);
    // (Right after a jump the position may read a few milliseconds back.)
    EXPECT_GT(playerctl({"position"}).toDouble(), moved - 0.5);

    // Next and previous move through the list.
    playerctl({"next"});
    EXPECT_TRUE(waitFor({"metadata", "title"}, "Evening Song"));
    EXPECT_EQ(playerctl({"metadata", "album"}), "Dusk");
    playerctl({"previous"});
    EXPECT_TRUE(waitFor({"metadata", "title"}, "Morning Tune"));

    // Pause, and play-pause resumes the same entry; stop.
    const QString trackId = playerctl({"metadata", "mpris:trackid"});
    playerctl({"pause"});
    EXPECT_TRUE(waitFor({"status"}, "Paused"));
    playerctl({"play-pause"});
    EXPECT_TRUE(waitFor({"status"}, "Playing"));
    EXPECT_EQ(playerctl({"metadata", "mpris:trackid"}), trackId);
    playerctl({"stop"});
    EXPECT_TRUE(waitFor({"status"}, "Stopped"));

    // Repeat and shuffle are the player's own modes.
    playerctl({"loop", "Track"});
    EXPECT_TRUE(waitFor({"loop"}, "Track"));
    playerctl({"shuffle", "On"});
    EXPECT_TRUE(waitFor({"shuffle"}, "On"));

    // A file handed over by address joins the list and plays; an address of nothing does not.
    const QString third = home.filePath("third.wav");
    ASSERT_TRUE(MakeSine(third.toStdString(), 660, 6, 0.3));
    playerctl({"open", QUrl::fromLocalFile(third).toString()});
    EXPECT_TRUE(waitFor({"metadata", "title"}, "third"));
    EXPECT_TRUE(waitFor({"status"}, "Playing"));
    playerctl({"open", "file:///nowhere/missing.mp3"});
    playerctl({"open", "ftp://example.invalid/a.mp3"});
    WaitUntil([] { return false; }, 300ms);
    EXPECT_EQ(playerctl({"metadata", "title"}), "third");

    EXPECT_EQ(player.Process().state(), QProcess::Running);
    QDBusConnection::disconnectFromBus("watch");
}

namespace {
// Another X client holding Ctrl+Alt+<keysym> on the root window.
class TKeyHolder {
public:
    bool Grab(uint32_t keysym) {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        bool ok = codes && *codes != XCB_NO_SYMBOL;
        if (ok) {
            xcb_generic_error_t* e = xcb_request_check(
                c_, xcb_grab_key_checked(c_, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                         codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            ok = !e;
            free(e);
        }
        free(codes);
        xcb_key_symbols_free(symbols);
        return ok;
    }
    ~TKeyHolder() {
        if (c_) xcb_disconnect(c_);
    }

private:
    xcb_connection_t* c_ = nullptr;
};
} // namespace

TEST(HotKeys, WorkOnX11AndAKeyHeldElsewhereLeavesTheOthersWorking) {
    if (!TXvfbServer::Available() || !TPrivateProcessServer::Available("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool missing";
    ensureApplication();
    TXvfbServer x;
    ASSERT_TRUE(x.Start()) << x.Error().toStdString();
    TPrivateSessionBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Error().toStdString();
    QTemporaryDir home;
    writeConfig(home.path(), 0, 60); // the null device
    const QString first = home.filePath("first.wav"), second = home.filePath("second.wav");
    ASSERT_TRUE(MakeSine(first.toStdString(), 440, 20, 0.3));
    ASSERT_TRUE(MakeSine(second.toStdString(), 660, 20, 0.3));

    TKeyHolder holder;
    ASSERT_TRUE(holder.Grab(XK_Home));

    TPlayerProcess player(home.path());
    player.SetPlatform("xcb");
    player.Start({first, second});
    ASSERT_TRUE(player.WaitForLog("Hot keys on X11")) << player.Log().toStdString();
    ASSERT_TRUE(player.WaitForLog("Media controls (MPRIS) on the session bus")) << player.Log().toStdString();
    EXPECT_TRUE(player.Log().contains("Hot key Ctrl+Alt+Home: another program holds it"))
        << player.Log().toStdString();

    auto key = [](const char* keys) { run("xdotool", {"key", keys}); };
    key("ctrl+alt+Insert");
    ASSERT_TRUE(waitFor({"status"}, "Playing")) << player.Log().toStdString();
    EXPECT_EQ(playerctl({"metadata", "title"}), "first");

    // The volume bar moves by 5 each way.
    EXPECT_EQ(playerctl({"volume"}), "0.600000");
    key("ctrl+alt+Up");
    EXPECT_TRUE(waitFor({"volume"}, "0.650000"));
    key("ctrl+alt+Down");
    key("ctrl+alt+Down");
    EXPECT_TRUE(waitFor({"volume"}, "0.550000"));

    // The key the other client holds reaches that client, not the player.
    key("ctrl+alt+Home");
    WaitUntil([] { return false; }, 300ms);
    EXPECT_EQ(playerctl({"status"}), "Playing");

    key("ctrl+alt+Right");
    EXPECT_TRUE(waitFor({"metadata", "title"}, "second"));
    key("ctrl+alt+Prior");
    EXPECT_TRUE(waitFor({"status"}, "Stopped"));
    // Nobody else holds the media keys here: Play/Pause plays the selected entry.
    key("XF86AudioPlay");
    EXPECT_TRUE(waitFor({"status"}, "Playing"));
    key("XF86AudioPlay");
    EXPECT_TRUE(waitFor({"status"}, "Paused"));

    EXPECT_EQ(player.Process().state(), QProcess::Running);
}

#include "RemoteControlsTest.moc"
