// How long the remote controls take, measured from outside on private servers (Xvfb, a
// session bus, PulseAudio with a null sink) against the real player:
//   hotkey_ms:     xdotool's Ctrl+Alt+Up/Down until the player announces the new volume on
//                  the bus (includes starting xdotool, given apart as xdotool_ms);
//   playpause_ms:  the bus call PlayPause until its reply (the transport has acted);
//   heard_ms:      the same call until the player's position, which counts what the sound
//                  server has played, moves.
// Usage: bench_remote_latency [--runs N]   (prints JSON: median and worst of each)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Measures, from outside the player, how fast its remote controls act: it starts private Xvfb,
// session-bus and PulseAudio servers, writes a tone and a config, launches the player against
// them, then times bus calls and xdotool hotkeys. startServer takes each server's address from its
// first output line, and main exports those addresses before starting the player so the player
// inherits them. property and callPlayer drive the player over the bus, TWatcher flags volume
// announcements, and each TSeries turns its timings into the median and worst printed as JSON.
const char* Service = "org.mpris.MediaPlayer2.orvessa";
const char* Path = "/org/mpris/MediaPlayer2";
const char* Player = "org.mpris.MediaPlayer2.Player";

// A server whose first output line is its address.
QString startServer(QProcess& p, const QString& program, const QStringList& args) {
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(5000)) return {};
    // Waits for a whole line, each wait up to 10 s; a timeout returns an empty string, which main
    // treats as the server not starting.
    while (!p.canReadLine())
        if (!p.waitForReadyRead(10000)) return {};
    return QString::fromUtf8(p.readLine()).trimmed();
}

void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    // A polite terminate first, then kill after 3 s; the second wait reaps the process either way.
    if (!p.waitForFinished(3000)) p.kill();
    p.waitForFinished(3000);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct TSeries {
    std::vector<double> v;
    QString json(const char* name) const {
        auto s = v;
        std::sort(s.begin(), s.end());
        // For an even count this takes the upper middle: with 4 runs it is index 2, the third
        // smallest. An empty series reports 0.
        const double median = s.empty() ? 0 : s[s.size() / 2];
        const double worst = s.empty() ? 0 : s.back();
        return QString("\"%1\": {\"median\": %2, \"max\": %3, \"runs\": %4}")
            .arg(name)
            .arg(median, 0, 'f', 2)
            .arg(worst, 0, 'f', 2)
            .arg(s.size());
    }
};

class TWatcher : public QObject {
    Q_OBJECT
public:
    bool volumeSeen = false;
public slots:
    void changed(const QString&, const QVariantMap& m, const QStringList&) {
        // Only a change that carries the Volume key counts; the flag is set while main's hotkey
        // loop runs processEvents, which is what delivers the signal.
        if (m.contains("Volume")) volumeSeen = true;
    }
};

QVariant property(QDBusConnection& bus, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(Service, Path,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString(Player) << QString(name);
    const QDBusMessage reply = bus.call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Get answers with the value wrapped in a QDBusVariant. On an error reply an invalid QVariant
    // comes back, so toLongLong gives 0 and the heard loop keeps polling.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QDBusMessage callPlayer(QDBusConnection& bus, const char* method) {
    return bus.call(QDBusMessage::createMethodCall(Service, Path, Player, method));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 20;
    // i + 1 < argc ensures --runs has a value after it; a non-number parses as 0 and is raised to
    // 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString(argv[i]) == "--runs") runs = std::max(1, atoi(argv[i + 1]));

    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav");
    if (QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "60",
                                  "sine", "440", "vol", "0.5"}) != 0) {
        fprintf(stderr, "sox failed\n");
        return 1;
    }
    // Written into the temporary folder that becomes ORVESSA_HOME further down, so the player
    // reads this config.
    QFile config(dir.filePath("config.ini"));
    config.open(QIODevice::WriteOnly);
    config.write("[Playback]\nSelectedOutput=1\nVolume=50\n");
    config.close();

    QProcess xvfb, bus, pulse, player;
    const QString display = startServer(
        xvfb, "Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    const QString address =
        startServer(bus, "dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (display.isEmpty() || address.isEmpty()) {
        fprintf(stderr, "Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    qputenv("DISPLAY", (":" + display).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    const QString pulseDir = dir.filePath("pulse");
    QDir().mkpath(pulseDir);
    qputenv("PULSE_RUNTIME_PATH", pulseDir.toUtf8());
    qputenv("PULSE_STATE_PATH", pulseDir.toUtf8());
    pulse.setStandardOutputFile(QProcess::nullDevice());
    pulse.setStandardErrorFile(QProcess::nullDevice());
    pulse.start("pulseaudio",
                {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--disable-shm=yes", "-L",
                 "module-null-sink sink_name=orvbench rate=44100 channels=2", "-L",
                 "module-native-protocol-unix auth-anonymous=1 socket=" + pulseDir + "/native"});
    qputenv("PULSE_SERVER", ("unix:" + pulseDir + "/native").toUtf8());
    auto quiet = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(5000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // Polls pactl up to 100 times at 50 ms, about 5 s, until the sound server answers; it goes on
    // even if it never does.
    for (int i = 0; i < 100 && quiet("pactl", {"info"}) != 0; ++i)
        QThread::msleep(50);

    qputenv("ORVESSA_HOME", dir.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    player.start(ORVESSA_BIN_DIR "/orvessa", {wav});

    QDBusConnection conn = QDBusConnection::connectToBus(address, "bench");
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000 &&
           !conn.interface()->isServiceRegistered(Service).value())
        QThread::msleep(50);
    if (!conn.interface()->isServiceRegistered(Service).value()) {
        fprintf(stderr, "the player did not come up on the bus\n");
        return 1;
    }
    QThread::msleep(500);

    TSeries playpause, heard, hotkey, xdotool;
    for (int r = 0; r < runs; ++r) {
        // Each run starts from a stop, so the heard loop can wait for the position to move above
        // zero.
        callPlayer(conn, "Stop");
        QThread::msleep(150);
        QElapsedTimer t;
        t.start();
        callPlayer(conn, "PlayPause");
        playpause.v.push_back(ms(t));
        // A player that never moves is recorded at about 2000 ms rather than skipped.
        while (property(conn, "Position").toLongLong() <= 0 && t.elapsed() < 2000)
            QThread::usleep(200);
        heard.v.push_back(ms(t));
    }

    TWatcher watcher;
    // Connected only now, so volume signals from the PlayPause runs are not seen; the SLOT
    // signature must match the slot's parameters exactly or no call arrives.
    conn.connect(Service, Path, "org.freedesktop.DBus.Properties", "PropertiesChanged", &watcher,
                 SLOT(changed(QString, QVariantMap, QStringList)));
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        // A shift press times xdotool's own start and exit, given apart so its share of hotkey_ms
        // can be told.
        quiet("xdotool", {"key", "shift"}); // nothing the player takes
        xdotool.v.push_back(ms(t));

        watcher.volumeSeen = false;
        QElapsedTimer k;
        k.start();
        QProcess key;
        // Alternating up and down keeps the volume near where it began, so repeated runs do not
        // pin it at a limit.
        key.start("xdotool", {"key", r % 2 ? "ctrl+alt+Down" : "ctrl+alt+Up"});
        // A hotkey the player misses shows as about 2000 ms.
        while (!watcher.volumeSeen && k.elapsed() < 2000)
            app.processEvents(QEventLoop::AllEvents, 1);
        hotkey.v.push_back(ms(k));
        key.waitForFinished(2000);
        QThread::msleep(50);
    }

    printf("{%s, %s, %s, %s}\n", qPrintable(hotkey.json("hotkey_ms")),
           qPrintable(xdotool.json("xdotool_ms")), qPrintable(playpause.json("playpause_ms")),
           qPrintable(heard.json("heard_ms")));
    // Stopped in reverse order of starting: the player before the sound server and bus it uses.
    stop(player);
    stop(pulse);
    stop(bus);
    stop(xvfb);
    return 0;
}

#include "RemoteLatency.moc"
