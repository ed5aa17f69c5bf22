// The hand-off between two real processes of the player.
#include "../support/PlayerProcess.h"
#include "../support/WaitUntil.h"
#include "CommonProc.h"
#include "FileNames.h"
#include "HandOffProtocol.h"
#include "IniFile.h"
#include "USingleInst.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// inst_ acts as a client of a separate player process through ServerPath, SendActionToRunning and
// LockPath. In one test it is itself the running server.
class SingleInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "singleinst_tests";
        static char* argv[] = {name, nullptr};
        // QCoreApplication keeps references to argc and argv, so both are static and the
        // application is created only once per process.
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        home_ = dir_.path();
        AppDir = QDir(home_).absolutePath() + "/"; // the instance key follows the data folder
    }
    // Sends one raw message to the running instance; returns its answer, -1 when none came.
    int sendRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(inst_.ServerPath());
        if (!socket.waitForConnected(3000)) return -1;
        socket.write(bytes);
        socket.waitForBytesWritten(3000);
        // Bytes can arrive in pieces, so reading loops until the whole four-byte answer is there.
        // Each wait that times out after 3 s gives -1.
        while (socket.bytesAvailable() < 4)
            if (!socket.waitForReadyRead(3000)) return -1;
        return int(qFromLittleEndian<uint32_t>(socket.read(4).constData()));
    }

    QTemporaryDir dir_;
    QString home_;
    TMySingleInst inst_;
};

QStringList paramsReceived(TPlayerProcess& p) {
    QStringList params;
    for (const QString& l : p.LogLines())
        if (l.startsWith("Playlist: parameter ")) params << l.mid(20);
    return params;
}
} // namespace

TEST_F(SingleInstanceTest, SecondStartHandsOverItsParametersInOrder) {
    TPlayerProcess first(home_);
    first.Start({"first.mp3"});
    // Waiting for the end of loading ensures the first player is listening before the second one
    // starts.
    ASSERT_TRUE(first.WaitForLog("Total loading time"));

    // The second player hands its parameters to the first and exits with 0 instead of opening a
    // window.
    EXPECT_EQ(TPlayerProcess::RunToEnd(home_, {"/m/a.mp3", "/m/b c.ogg", "/m/ü.flac"}), 0);
    // The check waits for the last parameter, so the log already holds all three when it is read.
    ASSERT_TRUE(first.WaitForLog("Playlist: parameter /m/ü.flac"));
    EXPECT_EQ(paramsReceived(first),
              (QStringList{"first.mp3", "/m/a.mp3", "/m/b c.ogg", "/m/ü.flac"}));

    // Without parameters only the restore request goes over; nothing is added.
    EXPECT_EQ(TPlayerProcess::RunToEnd(home_, {}), 0);
    EXPECT_EQ(paramsReceived(first).size(), 4);

    // An action text (tag 0) reaches the action handler.
    EXPECT_TRUE(inst_.SendActionToRunning("104"));
    EXPECT_TRUE(first.WaitForLog("Action received: 104"));

    // orvessa-tool hands over the same way, with files made absolute.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // ORVESSA_HOME gives the tool the same data folder, and so the same instance as the player.
    env.insert("ORVESSA_HOME", home_);
    tool.setProcessEnvironment(env);
    tool.start(ORVESSA_BIN_DIR "/orvessa-tool", {"send", "--action", "105"});
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_TRUE(first.WaitForLog("Action received: 105"));
    tool.start(ORVESSA_BIN_DIR "/orvessa-tool", {"send", "--action"});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // --action without its value exits with 2, and no action reaches the player.
    EXPECT_EQ(tool.exitCode(), 2);

    first.Terminate();
    ASSERT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), 0);

    // With nobody listening the tool says so and fails.
    tool.start(ORVESSA_BIN_DIR "/orvessa-tool", {"send", "x.mp3"});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // Exit code 1 means the tool found no running instance.
    EXPECT_EQ(tool.exitCode(), 1);
}

TEST_F(SingleInstanceTest, SendMakesANameThatIsNotUtf8AbsoluteAndHandsOverItsBytes) {
    // This process serves as the running player; the tool is started from a folder that
    // holds "caf\xE9.mp3" (Latin-1), named relatively.
    QStringList received;
    // The handler is set before CreateParams, so no parameter can arrive unrecorded.
    inst_.fOnProcessParam = [&](const QString& p) { received << p; };
    ASSERT_TRUE(inst_.CreateParams(nullptr));
    // Names are built and created as raw bytes through mkdir and fopen, so Qt's name conversion
    // never touches the non-UTF-8 bytes.
    const QByteArray folder = QFile::encodeName(home_) + "/m\xF6";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray file = folder + "/caf\xE9.mp3";
    FILE* f = std::fopen(file.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVESSA_HOME", home_);
    tool.setProcessEnvironment(env);
    // Through the shell: the bytes reach the tool's argv unchanged, and so does its folder.
    tool.start("/bin/sh", {"-c",
                           "cd \"$1/$(printf 'm\\366')\" && exec \"$0\" send "
                           "\"$(printf 'caf\\351.mp3')\" missing.mp3",
                           ORVESSA_BIN_DIR "/orvessa-tool", home_});
    // Our own event loop serves the tool's connection while it runs.
    ASSERT_TRUE(tool.waitForStarted(5000));
    // A blocking waitForFinished would stall the server that lives in this same thread, so the
    // wait goes through WaitUntil.
    ASSERT_TRUE(WaitUntil([&] { return tool.state() == QProcess::NotRunning; },
                          std::chrono::seconds(20)));
    // The tool's error output is printed if the exit code is wrong.
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    ASSERT_EQ(received.size(), 2);
    // FileNameBytes turns the received text back into local bytes. They must equal the absolute
    // byte path, so the relative name was resolved against the tool's working folder.
    EXPECT_EQ(FileNameBytes(received[0]), file);
    EXPECT_EQ(received[1], "missing.mp3"); // a name that is no file goes as it was given
}

TEST_F(SingleInstanceTest, MalformedMessagesAreAnsweredZeroAndHarmNothing) {
    TPlayerProcess first(home_);
    first.Start({});
    ASSERT_TRUE(first.WaitForLog("Total loading time"));

    using namespace HandOff;
    // The running instance's current parameter tag; a message with any other tag, such as 12345
    // below, counts as unknown.
    const uint32_t mark = inst_.ParamWatermark();
    QByteArray truncated = EncodeParams({"abc"});
    // Chopping two bytes removes the list's closing zero.
    truncated.chop(2);
    EXPECT_EQ(sendRaw(EncodeMessage({kCopyData, mark, truncated})), 0);
    EXPECT_EQ(sendRaw(EncodeMessage({kCopyData, 12345, EncodeParams({"x"})})), 0); // unknown tag
    // An action text (tag 0) of three bytes: an odd count with no terminator.
    EXPECT_EQ(sendRaw(EncodeMessage({kCopyData, 0,
                                     QByteArray("1\0"
                                                "0",
                                                3)})),
              0);
    EXPECT_EQ(sendRaw(EncodeMessage({77, 0, {}})), 0); // unknown kind
    QByteArray oversized = EncodeMessage({kCopyData, mark, {}});
    // The length field at offset 12 is set one past kMaxBody, so the header alone is refused.
    qToLittleEndian<uint32_t>(kMaxBody + 1, oversized.data() + 12);
    EXPECT_EQ(sendRaw(oversized), 0);
    // Text without the magic at the front.
    EXPECT_EQ(sendRaw("garbage that is not a message"), 0);

    // None of the malformed messages added a parameter.
    EXPECT_TRUE(paramsReceived(first).isEmpty());
    // Still alive and serving.
    EXPECT_EQ(sendRaw(EncodeMessage({kCopyData, mark, EncodeParams({"ok.mp3"})})), 1);
    EXPECT_TRUE(first.WaitForLog("Playlist: parameter ok.mp3"));
    first.Terminate();
    EXPECT_TRUE(first.WaitForExit());
}

TEST_F(SingleInstanceTest, HeldMutexWithoutWindowEndsSilently) {
    QLockFile mutex(inst_.LockPath());
    // Holding the lock makes the new player treat an instance as running. With no server to reach,
    // it exits with 0 before the "TDebug" stage of loading is ever logged.
    ASSERT_TRUE(mutex.tryLock(0));
    QString output;
    EXPECT_EQ(TPlayerProcess::RunToEnd(home_, {"a.mp3"}, &output), 0);
    EXPECT_FALSE(output.contains("TDebug loading time"));
}

TEST_F(SingleInstanceTest, StartAndShutdownRunInTheDesignedOrder) {
    TPlayerProcess p(home_);
    p.Start({"-hm"});
    ASSERT_TRUE(p.WaitForLog("Total loading time"));
    p.Terminate(); // a desktop logout closes like the close button
    ASSERT_TRUE(p.WaitForExit());
    EXPECT_EQ(p.ExitCode(), 0);
    EXPECT_EQ(p.ExitStatus(), QProcess::NormalExit);

    QStringList order;
    // "X loading time = " lines give the stage name X, and "Closed " lines are kept whole, so both
    // orders show up in one list.
    for (const QString& l : p.LogLines()) {
        if (l.contains(" loading time = "))
            order << l.left(l.indexOf(" loading time"));
        else if (l.startsWith("Closed "))
            order << l;
    }
    EXPECT_EQ(order, (QStringList{"TDebug",
                                  "Filters & version",
                                  "TDataModule1",
                                  "TSplashScreen",
                                  "TMain",
                                  "TMiniMain",
                                  "TPlaylist",
                                  "TMediaLibrary",
                                  "TEq",
                                  "TVisualizer",
                                  "TOptions",
                                  "Forms first-show paint",
                                  "SplashForm cleanup",
                                  "Total",
                                  "Closed MiniMain",
                                  "Closed Eq",
                                  "Closed Visualizer",
                                  "Closed Options",
                                  "Closed Playlist",
                                  "Closed MediaLibrary"}));

    // The config.ini written at shutdown is checked for the order of its sections and keys as well
    // as their values.
    const TIniFile ini(home_ + "/config.ini");
    EXPECT_EQ(ini.ReadSections().first(), "MiniGeneral");
    EXPECT_EQ(ini.ReadSection("Playback"),
              (QStringList{"TempoVisible", "Balance", "Volume", "Repeat", "Mute", "Tempo",
                           "Samplerate", "Pitch", "Frequency", "SelectedOutput"}));
    EXPECT_EQ(ini.ReadSection("General"), (QStringList{"Visible", "Top", "Left", "SongBar Moves",
                                                       "Time Format", "Spectrum Style"}));
    EXPECT_EQ(ini.ReadInteger("Playback", "Volume", 0), 82);
    // Each of these windows is saved as visible, with its width.
    for (const char* s : {"EQGen", "Playlist", "VisGen", "MediaLib"}) {
        EXPECT_TRUE(ini.ReadBool(s, "Visible", false)) << s;
        EXPECT_TRUE(ini.ValueExists(s, "Width")) << s;
    }
    EXPECT_TRUE(ini.ValueExists("MiniGeneral", "Top"));
}

TEST_F(SingleInstanceTest, ClosingInMiniModeKeepsTheSavedVisibility) {
    TIniFile ini(home_ + "/config.ini");
    ini.WriteBool("MiniGeneral", "MiniMode", true);
    ini.WriteInteger("Playback", "Volume", 140); // clamped on reading
    // 7 comes back as 3, so the setting is limited when it is read, like the volume.
    ini.WriteInteger("General", "SongBar Moves", 7);
    for (const char* s : {"EQGen", "VisGen"})
        ini.WriteBool(s, "Visible", false);
    ASSERT_TRUE(ini.UpdateFile()); // the batch reaches the disk before the player reads it

    TPlayerProcess p(home_);
    p.Start({});
    ASSERT_TRUE(p.WaitForLog("Total loading time"));
    p.Terminate();
    ASSERT_TRUE(p.WaitForExit());

    // Closing in mini mode keeps MiniMode and the two hidden windows as stored.
    EXPECT_TRUE(ini.ReadBool("MiniGeneral", "MiniMode", false));
    EXPECT_FALSE(ini.ReadBool("EQGen", "Visible", true));
    EXPECT_FALSE(ini.ReadBool("VisGen", "Visible", true));
    // In mini mode the Playlist and General visibility keys are not written at all.
    EXPECT_FALSE(ini.ValueExists("Playlist", "Visible"));
    EXPECT_FALSE(ini.ValueExists("General", "Visible"));
    EXPECT_EQ(ini.ReadInteger("Playback", "Volume", 0), 100);
    EXPECT_EQ(ini.ReadInteger("General", "SongBar Moves", 0), 3);
}
