// The options window's Radio page with the main window's transport, against a private
// Icecast station on loopback and a server of bad answers: statuses in order, the title whole,
// the tone on a private PulseAudio, one connection for two quick Connects, Stop and Play
// winning over a connection under way, bounded failures and shutdown while connecting.
#include "CommonProc.h"
#include "Engine.h"
#include "FavoriteUrls.h"
#include "IcecastServer.h"
#include "PulseTestServer.h"
#include "RadioConnector.h"
#include "RunEvents.h"
#include "TRadioPage.h"
#include "Transport.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

// The page wired to a transport as the program wires them.
struct TRadioRig {
    // Transport messages and page messages both go into one Messages list, so a test can check
    // that nothing at all was reported.
    TTransport Transport{[this](const QString& m) { Messages << m; }};
    std::unique_ptr<TRadioPage> Page = std::make_unique<TRadioPage>();
    QStringList States, Messages;
    int Beeps = 0, Installs = 0;

    // The ports connect the page to the transport: Connect stops the main window's item, and a
    // finished connection's channel is adopted by the transport.
    TRadioRig() {
        TRadioPagePorts ports;
        ports.StopMain = [this] { Transport.StopItem(); };
        ports.Install = [this](uint32_t h) {
            // Counting installs shows whether a dropped or doubled connection still handed over a
            // channel.
            ++Installs;
            Transport.AdoptChannel(h);
        };
        ports.Message = [this](const QString& m) { Messages << m; };
        ports.Beep = [this] { ++Beeps; };
        Page->SetPorts(std::move(ports));
        // Dropping the transport's channel clears the page; the Stop tests rely on this link.
        QObject::connect(&Transport, &TTransport::ChannelDropped, Page.get(),
                         [this] { Page->StopRadio(); });
        // Every status the page shows is recorded in order, so the sequence can be checked
        // afterwards.
        QObject::connect(Page.get(), &TRadioPage::StateShown, Page.get(),
                         [this](const QString& s) { States << s; });
    }
    // Connects as a user would, by typing into the combo box and pressing the connect button.
    void Connect(const std::string& url) {
        Page->ChoixOnlinePl->setEditText(QString::fromStdString(url));
        Page->ServerChoice->click();
    }
    // Idle means the page's connector has no connection under way.
    bool Idle() const { return !Page->Connector()->IsConnecting(); }
};

} // namespace

class RadioStation : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = TIcecastServer::Missing();
        // Machines without the Icecast tools skip the test instead of failing it.
        if (!missing.empty()) GTEST_SKIP() << missing;
        // The private PulseAudio server starts before OrvInit, and Inited makes TearDown call
        // OrvFree only after a successful OrvInit.
        ASSERT_TRUE(Pulse.Start()) << Pulse.Error();
        ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr));
        Inited = true;
        ASSERT_TRUE(Ice.Start()) << Ice.Error();
    }
    void TearDown() override {
        if (Inited) OrvFree();
    }
    TPulseTestServer Pulse;
    TIcecastServer Ice;
    bool Inited = false;
};

TEST_F(RadioStation, FavouriteConnectsWithStatusesInOrderTitleWholeAndTheToneHeard) {
    ASSERT_TRUE(Ice.SetTitle("Don't Stop - Rock 'n' Roll")) << Ice.Error();
    TRadioRig rig;
    rig.Page->ChoixOnlinePl->setEditText(QString::fromStdString(Ice.MountUrl()));
    // Toggling the typed address adds it as a favourite, and the button's tooltip then offers
    // removal.
    rig.Page->btnFavoriteClick();
    ASSERT_GE(rig.Page->Favorites().Find(QString::fromStdString(Ice.MountUrl())), 0);
    EXPECT_EQ(rig.Page->btnFavorite->toolTip(), "Remove from favorites");
    rig.Page->ChoixOnlinePl->setCurrentIndex(rig.Page->ChoixOnlinePl->findText(QString::fromStdString(Ice.MountUrl())));

    rig.Page->ServerChoice->click();
    // On a timeout the collected messages are printed, to show why the station never played.
    ASSERT_TRUE(WaitUntil([&] { return rig.Page->IsRadioPlaying; }, 15s)) << rig.Messages.join("\n").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !rig.Page->LbDetails->text().isEmpty(); }, 5s));
    EXPECT_EQ(rig.Page->LbDetails->text(), "Don't Stop - Rock 'n' Roll");
    EXPECT_EQ(rig.Page->LbState->text(), TIcecastServer::kStationName);
    // The loopback station announces no bit rate: the status line stays.
    EXPECT_EQ(rig.Page->lbTransfer->text(), "HTTP/1.0 200 OK");
    // Connecting, one or more buffering steps ending at 100%, then the station's name.
    ASSERT_GE(rig.States.size(), 4) << rig.States.join(" | ").toStdString();
    // Index 0 comes from the main window's Stop that Connect runs first; the buffering steps in
    // between vary in number.
    EXPECT_EQ(rig.States[0], "Not playing") << "the main window's Stop comes first";
    EXPECT_EQ(rig.States[1], "Connecting...");
    for (qsizetype i = 2; i + 1 < rig.States.size(); ++i)
        EXPECT_TRUE(rig.States[i].startsWith("buffering... ")) << rig.States[i].toStdString();
    EXPECT_EQ(rig.States[rig.States.size() - 2], "buffering... 100%");
    EXPECT_EQ(rig.States.back(), TIcecastServer::kStationName);
    // The channel reached the transport through the Install port.
    const uint32_t channel = rig.Transport.Channel();
    ASSERT_NE(channel, 0u);
    EXPECT_EQ(OrvChannelIsActive(channel), ORV_ACTIVE_PLAYING);

    // The tone on the sound server: 600 Hz on the left, 1500 Hz on the right.
    QTemporaryDir dir;
    const std::string rec = dir.filePath("radio.wav").toStdString();
    // Half a second of events lets playback settle before recording starts.
    runEventsFor(500);
    ASSERT_TRUE(Pulse.StartRecording(rec));
    runEventsFor(1500);
    Pulse.StopRecording();
    const TSoxStats left = AnalyseWav(rec, 1, 0.2, 1.0);
    const TSoxStats right = AnalyseWav(rec, 2, 0.2, 1.0);
    ASSERT_TRUE(left.ok && right.ok);
    EXPECT_NEAR(left.roughFrequency, TIcecastServer::kLeftHz, 60);
    // The right channel gets a wider tolerance, 100 Hz against 60 Hz on the left.
    EXPECT_NEAR(right.roughFrequency, TIcecastServer::kRightHz, 100);
    EXPECT_GT(left.rmsAmplitude, 0.1);

    // Screenshots are saved only when ORVESSA_SHOTS names a folder.
    if (!qEnvironmentVariableIsEmpty("ORVESSA_SHOTS")) {
        rig.Page->resize(520, 220);
        rig.Page->grab().save(qEnvironmentVariable("ORVESSA_SHOTS") + "/radio-page.png");
    }
    // A later title arrives through the meta sync, whole.
    ASSERT_TRUE(Ice.SetTitle("It's My Life")) << Ice.Error();
    EXPECT_TRUE(WaitUntil([&] { return rig.Page->LbDetails->text() == "It's My Life"; }, 10s))
        << rig.Page->LbDetails->text().toStdString();

    // Two quick Connects: one connection and one beep; the first channel went on the first.
    rig.Installs = 0;
    rig.Page->ServerChoice->click();
    rig.Page->ServerChoice->click();
    // Two clicks give one beep: the second click is answered with a beep while the first
    // connection is still under way.
    EXPECT_EQ(rig.Beeps, 1);
    // Right after the clicks the old channel is already gone, because Connect stops the main
    // window first.
    EXPECT_EQ(rig.Transport.Channel(), 0u) << "Connect stops the main window first";
    ASSERT_TRUE(WaitUntil([&] { return rig.Page->IsRadioPlaying; }, 15s));
    runEventsFor(300);
    EXPECT_EQ(rig.Installs, 1);
    EXPECT_TRUE(rig.Idle());

    // Stop in the main window clears the page.
    rig.Transport.StopItem();
    EXPECT_FALSE(rig.Page->IsRadioPlaying);
    EXPECT_EQ(rig.Page->LbState->text(), "Not playing");
    EXPECT_TRUE(rig.Page->LbDetails->text().isEmpty());
    EXPECT_TRUE(rig.Page->lbTransfer->text().isEmpty());
    EXPECT_EQ(rig.Transport.Channel(), 0u);
    EXPECT_TRUE(rig.Messages.isEmpty()) << rig.Messages.join("\n").toStdString();
}

TEST_F(RadioStation, StopOrAnotherEntryDuringTheConnectionWins) {
    TRadioRig rig;
    // Two rounds show that a cancelled connection leaves the page fit for the next attempt.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        rig.Connect(Ice.MountUrl());
        EXPECT_FALSE(rig.Idle());
        // The main window's Stop (or an entry starting) before the worker is back.
        rig.Transport.StopItem();
        EXPECT_TRUE(rig.Idle()) << "a new Connect is allowed at once";
        // The abandoned worker finishes during these 2.5 s; its result must be discarded, with no
        // install and no channel.
        runEventsFor(2500); // the dropped worker comes back meanwhile
        EXPECT_EQ(rig.Installs, 0);
        EXPECT_EQ(rig.Transport.Channel(), 0u);
        EXPECT_EQ(rig.Page->LbState->text(), "Not playing");
        EXPECT_FALSE(rig.Page->IsRadioPlaying);
    }
    // And the page still connects afterwards.
    rig.Connect(Ice.MountUrl());
    EXPECT_TRUE(WaitUntil([&] { return rig.Page->IsRadioPlaying; }, 15s));
    EXPECT_EQ(rig.Installs, 1);
}

class RadioBadAnswers : public ::testing::Test {
protected:
    // Builds an 8-second 440 Hz stereo MP3 with sox and lame, then runs the Python server in a
    // background shell.
    static void SetUpTestSuite() {
        sDir = MakeTempFolder("orv-radio");
        const std::string mp3 = sDir + "/tone.mp3";
        const std::string make = "sox -n -r 44100 -c 2 " + sDir + "/tone.wav synth 8 sine 440 " +
                                 "2>/dev/null && lame --quiet -b 128 " + sDir + "/tone.wav " + mp3;
        ASSERT_EQ(std::system(make.c_str()), 0);
        // The shell prints the server's pid through echo $!, and fscanf then expects the port as a
        // second number; wait keeps the shell alive until the server ends.
        const std::string cmd = std::string("python3 ") + RADIO_SERVER + " " + mp3 + " & echo $!; wait";
        sServer = popen(cmd.c_str(), "r");
        ASSERT_NE(sServer, nullptr);
        ASSERT_EQ(std::fscanf(sServer, "%d %d", &sPid, &sPort), 2);
    }
    static void TearDownTestSuite() {
        // The server is killed before pclose, because pclose waits for the shell, which waits for
        // the server.
        if (sPid > 0) kill(sPid, SIGTERM);
        if (sServer) pclose(sServer);
        RemoveTree(sDir);
    }
    void SetUp() override {
        ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
        // A 1.5 s network timeout keeps stalled answers within the test's time bounds; TearDown
        // sets it back to 0.
        OrvSetConfig(ORV_CONFIG_NET_TIMEOUT, 1500);
    }
    void TearDown() override {
        OrvSetConfig(ORV_CONFIG_NET_TIMEOUT, 0);
        OrvFree();
    }
    static std::string Url(const char* path) {
        return "http://127.0.0.1:" + std::to_string(sPort) + path;
    }
    static inline std::string sDir;
    static inline FILE* sServer = nullptr;
    static inline int sPid = 0, sPort = 0;
};

TEST_F(RadioBadAnswers, FailuresEndWithAMessageInBoundedTime) {
    const struct {
        std::string url;
        // An empty string means the transfer label is not checked.
        const char* transfer; // what the transfer label ends with, "" for nothing said
    } cases[] = {
        {"http://127.0.0.1:1/closed", ""},
        {Url("/404"), "404 Not Found"},
        {Url("/loop"), "302 Found"},
        {Url("/ftp"), "302 Found"},
        {Url("/stall"), ""},
        {"not a url at all", ""},
    };
    TRadioRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        rig.Messages.clear();
        QElapsedTimer t;
        t.start();
        rig.Connect(c.url);
        // The wait allows 8 s, but every failure must be reported in under 5 s.
        ASSERT_TRUE(WaitUntil([&] { return !rig.Messages.isEmpty(); }, 8s));
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_TRUE(rig.Messages.front().startsWith("Can't play the stream"))
            << rig.Messages.front().toStdString();
        EXPECT_TRUE(rig.Messages.front().contains("(error code: ")) << rig.Messages.front().toStdString();
        EXPECT_EQ(rig.Page->LbState->text(), "Not playing");
        EXPECT_FALSE(rig.Page->IsRadioPlaying);
        EXPECT_EQ(rig.Transport.Channel(), 0u);
        if (*c.transfer) {
            EXPECT_TRUE(rig.Page->lbTransfer->text().endsWith(c.transfer))
                << rig.Page->lbTransfer->text().toStdString();
        }
        // After a failure the connector is idle again, ready for the next case.
        EXPECT_TRUE(rig.Idle());
    }
    EXPECT_EQ(rig.Installs, 0);
}

TEST_F(RadioBadAnswers, HugeMetadataPlaysWithItsTitleWhole) {
    TRadioRig rig;
    rig.Connect(Url("/hugemeta"));
    ASSERT_TRUE(WaitUntil([&] { return rig.Page->IsRadioPlaying; }, 8s)) << rig.Messages.join("\n").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !rig.Page->LbDetails->text().isEmpty(); }, 5s));
    const QString title = rig.Page->LbDetails->text();
    EXPECT_TRUE(title.startsWith("Long 'n' Loud Long 'n' Loud")) << title.left(40).toStdString();
    // The title arrives whole, more than 4000 characters and at most 4080.
    EXPECT_GT(title.size(), 4000);
    EXPECT_LE(title.size(), 4080);
    EXPECT_EQ(rig.Page->LbState->text(), "Huge Meta FM");
    EXPECT_EQ(rig.Page->lbTransfer->text(), "bitrate: 128");
    rig.Transport.StopItem();
}

TEST_F(RadioBadAnswers, ClosingWhileConnectingCancelsAndJoinsInTime) {
    auto rig = std::make_unique<TRadioRig>();
    rig->Connect(Url("/stall"));
    runEventsFor(100);
    ASSERT_FALSE(rig->Idle());
    QElapsedTimer t;
    t.start();
    rig.reset(); // the page goes with its connection
    // Destroying the page must cancel and join its stalled connection within 3 s: the 1.5 s
    // network timeout plus the same again as margin.
    EXPECT_LT(t.elapsed(), 1500 + 1500);
}
