#pragma once
// Private desktop services for tests of the player's desktop side: a session bus of its own
// (dbus-daemon) and an X server of its own (Xvfb). Each sets its variable for this process,
// so children (the player, playerctl, xdotool) use it, and nothing of the user's desktop is
// touched. Both end with the object, or with the test program when the object is kept to
// the end on purpose (an application still connected to the server).

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <csignal>
#include <sys/prctl.h>

class TPrivateProcessServer {
public:
    TPrivateProcessServer() = default;
    TPrivateProcessServer(const TPrivateProcessServer&) = delete;
    TPrivateProcessServer& operator=(const TPrivateProcessServer&) = delete;
    ~TPrivateProcessServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
        if (!variable_.isEmpty()) {
            if (previous_.isNull())
                qunsetenv(variable_.constData());
            else
                qputenv(variable_.constData(), previous_);
        }
    }
    static bool Available(const char* program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }
    const QString& Error() const { return error_; }
    const QString& Value() const { return value_; }

protected:
    // Starts the program and takes the first line of its standard output as the value.
    bool start(const QString& program, const QStringList& args, const QByteArray& variable,
               const QString& prefix) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(program, args);
        if (!process_.waitForStarted(5000)) {
            error_ = program + " does not start";
            return false;
        }
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000)) {
                error_ = program + " gave no address";
                return false;
            }
        value_ = prefix + QString::fromUtf8(process_.readLine()).trimmed();
        variable_ = variable;
        previous_ = qgetenv(variable.constData());
        qputenv(variable.constData(), value_.toUtf8());
        return true;
    }

private:
    QProcess process_;
    QString error_, value_;
    QByteArray variable_, previous_;
};

// DBUS_SESSION_BUS_ADDRESS for a bus that lives as long as this object.
class TPrivateSessionBus : public TPrivateProcessServer {
public:
    bool Start() {
        return start("dbus-daemon", {"--session", "--nofork", "--print-address=1"},
                     "DBUS_SESSION_BUS_ADDRESS", QString());
    }
};

// DISPLAY for an Xvfb server that lives as long as this object.
class TXvfbServer : public TPrivateProcessServer {
public:
    static bool Available() { return TPrivateProcessServer::Available("Xvfb"); }
    bool Start() {
        return start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                     "DISPLAY", ":");
    }
};
