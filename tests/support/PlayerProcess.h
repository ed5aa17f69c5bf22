#pragma once
// Runs the real player in a test: a private data folder, the offscreen platform, and its
// log (standard error) collected for the test to wait on.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

class TPlayerProcess {
public:
    explicit TPlayerProcess(const QString& home) : home_(home) {}
    ~TPlayerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    static QString Program() { return QStringLiteral(ORVESSA_BIN_DIR "/orvessa"); }
    // The Qt platform the player runs on ("xcb" on a test X server).
    void SetPlatform(const QString& platform) { platform_ = platform; }

    void Start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVESSA_HOME", home_);
        env.insert("QT_QPA_PLATFORM", platform_);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(Program(), args);
        process_.waitForStarted(10000);
    }

    // Waits until a log line contains text; false after the timeout.
    bool WaitForLog(const QString& text, int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        while (!Log().contains(text)) {
            if (t.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning)
                return Log().contains(text);
            process_.waitForReadyRead(100);
        }
        return true;
    }

    QString Log() {
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }
    // The "Orvessa: ..." lines, without the prefix.
    QStringList LogLines() {
        QStringList lines;
        for (const QString& l : Log().split('\n'))
            if (l.startsWith("Orvessa: ")) lines << l.mid(9).trimmed();
        return lines;
    }

    void Terminate() { process_.terminate(); }
    bool WaitForExit(int timeoutMs = 20000) {
        const bool done = process_.waitForFinished(timeoutMs);
        Log();
        return done;
    }
    int ExitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus ExitStatus() const { return process_.exitStatus(); }
    QProcess& Process() { return process_; }

    // Runs a short-lived second start to its end; returns its exit code (-1 on a hang).
    static int RunToEnd(const QString& home, const QStringList& args, QString* output = nullptr,
                        int timeoutMs = 20000) {
        TPlayerProcess p(home);
        p.Start(args);
        if (!p.WaitForExit(timeoutMs)) return -1;
        if (output) *output = p.Log();
        return p.ExitCode();
    }

private:
    QString home_;
    QString platform_ = "offscreen";
    QString log_;
    QProcess process_;
};
