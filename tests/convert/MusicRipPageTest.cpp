// The converter page on its own: the checks before a run, the controls during one, the end
// (failure message, "completed" only when all was written), cancel, the CD rule, and the
// main window's refusal of CD tracks while a disc is read.

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "MusicRipPage.h"
#include "PulseTestServer.h"
#include "Transport.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The page is built fresh for each test. Its ports record every message, "completed" text and
// CD-ripping change, and answer whether the main player is on a CD track. ORVESSA_HOME is set to a
// temp folder before the QApplication is created.
class MusicRipPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = ORVESSA_BIN_DIR "/convert_ui_tests";
        static char* argv[] = {name, nullptr};
        home = MakeTempFolder("orv-rip-home-");
        qputenv("ORVESSA_HOME", QByteArray::fromStdString(home));
        if (!QApplication::instance()) new QApplication(argc, argv);
        InitCommon();
        LoadAddons();
        LoadEnginePlugin("orv_flac.so");
        src = MakeTempFolder("orv-rip-src-");
        ASSERT_TRUE(MakeSine(src + "/a.wav", 440, 1.0));
        ASSERT_TRUE(MakeSine(src + "/long.wav", 440, 20.0));
        std::ofstream(src + "/junk.mp3") << "not audio";
    }
    static void TearDownTestSuite() {
        RemoveTree(src);
        RemoveTree(home);
    }
    void SetUp() override {
        dest = QString::fromStdString(MakeTempFolder("orv-rip-dest-"));
        page = std::make_unique<TMusicRipPage>(nullptr, 1, 1, 0);
        TMusicRipPorts ports;
        ports.Message = [this](const QString& t) { messages << t; };
        ports.Completed = [this](const QString& t) { completed << t; };
        ports.SetRippingCd = [this](bool on) { rippingCd.push_back(on); };
        ports.MainPlaysCdTrack = [this] { return mainPlaysCd; };
        ports.StopMainItem = [this] { ++stops; };
        page->SetPorts(ports);
    }
    void TearDown() override {
        page.reset();
        RemoveTree(dest.toStdString());
    }
    static QString Src(const char* name) { return QString::fromStdString(src + "/" + name); }
    bool WaitIdle() {
        // WaitIdle polls until the page stops ripping, for up to 60 s, and returns false on
        // timeout.
        return WaitUntil([this] { return !page->IsRipping(); }, std::chrono::seconds(60));
    }

    static std::string src, home;
    QString dest;
    std::unique_ptr<TMusicRipPage> page;
    QStringList messages, completed;
    std::vector<bool> rippingCd;
    bool mainPlaysCd = false;
    int stops = 0;
};
std::string MusicRipPage::src, MusicRipPage::home;

TEST_F(MusicRipPage, ChecksBeforeARunAndTheQualityControls) {
    // The first click has no sources and the second has no destination, so each adds one message
    // in that order and no run starts.
    page->ConvertClick();
    page->SetSources({Src("a.wav")});
    page->ConvertClick();
    EXPECT_EQ(messages, QStringList({"You need to select an input.",
                                     "You need to select a destination."}));
    EXPECT_FALSE(page->IsRipping());
    // The default label is the first Mp3 position. Index 0 is Wav, which disables both the slider
    // and the label, and index 2 is Ogg, where position 2 reads "Insane (320 kbps)".
    EXPECT_EQ(page->lblQuality->text(), "Quality : Normal (192 kbps)");
    page->CmbFormat->setCurrentIndex(0); // Wav: no quality
    EXPECT_FALSE(page->trkQuality->isEnabled());
    EXPECT_FALSE(page->lblQuality->isEnabled());
    page->CmbFormat->setCurrentIndex(2);
    page->trkQuality->setValue(2);
    EXPECT_TRUE(page->trkQuality->isEnabled());
    EXPECT_EQ(page->lblQuality->text(), "Quality : Insane (320 kbps)");
    EXPECT_EQ(page->TotalProgressBar->format(), "Ready");
}

TEST_F(MusicRipPage, ARunWithAFailureAndOneWithout) {
    page->CmbFormat->setCurrentIndex(3); // Flac
    page->SetSources({Src("a.wav"), Src("junk.mp3")});
    page->SetDestination(dest);
    page->ConvertClick();
    EXPECT_TRUE(page->IsRipping());
    EXPECT_EQ(page->btnConvert->text(), "Cancel");
    EXPECT_FALSE(page->CmbFormat->isEnabled());
    EXPECT_FALSE(page->btnOpen->isEnabled());
    ASSERT_TRUE(WaitIdle());
    // The junk source fails, so the failure message appears and "completed" does not, though
    // a.flac was still written.
    EXPECT_EQ(messages, QStringList({"Cannot decode the stream for:: junk.mp3, "}));
    EXPECT_TRUE(completed.isEmpty()); // a failed source: no "completed"
    EXPECT_TRUE(QFileInfo::exists(dest + "/a.flac"));
    EXPECT_EQ(page->btnConvert->text(), "Convert");
    EXPECT_TRUE(page->CmbFormat->isEnabled());
    // After a run the destination field is cleared but the source list is kept, so the next run
    // must set a destination again.
    EXPECT_TRUE(page->EditDest->text().isEmpty());
    EXPECT_EQ(page->TotalProgressBar->format(), "Ready");
    // The list stays; a destination is chosen again.
    EXPECT_EQ(page->Sources().size(), 2);
    page->SetSources({Src("a.wav")});
    page->SetDestination(dest);
    page->ConvertClick();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(completed, QStringList({"Music encoding completed."}));
    // a.flac from the first run is still there, so the second run numbers its output "a (1).flac".
    EXPECT_TRUE(QFileInfo::exists(dest + "/a (1).flac"));
}

TEST_F(MusicRipPage, CancelStopsTheRunAndLeavesNoPartialFile) {
    page->CmbFormat->setCurrentIndex(1); // Mp3: slow enough to be caught running
    page->SetSources({Src("long.wav"), Src("long.wav")});
    page->SetDestination(dest);
    page->ConvertClick();
    // The run is cancelled only after the total gauge has moved, so the cancel hits a run that is
    // already encoding.
    ASSERT_TRUE(WaitUntil([this] { return page->TotalProgressBar->value() > 0; },
                          std::chrono::seconds(30)));
    page->ConvertClick(); // Cancel
    EXPECT_EQ(page->btnConvert->text(), "Convert");
    // Cancel resets the button at once and empties the source list, before the worker has
    // finished.
    EXPECT_TRUE(page->Sources().isEmpty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(page->RippingCanceled());
    EXPECT_EQ(page->TotalProgressBar->format(), "Canceled");
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(dest).entryList(QDir::Files | QDir::Hidden).join(",").toStdString();
}

TEST_F(MusicRipPage, DestroyedDuringARunWaitsForIt) {
    page->CmbFormat->setCurrentIndex(1);
    page->SetSources({Src("long.wav")});
    page->SetDestination(dest);
    page->ConvertClick();
    ASSERT_TRUE(page->IsRipping());
    // reset blocks until the worker ends, and the folder must then be empty: the output of the
    // interrupted file is not left behind.
    page.reset(); // returns only once the worker has ended
    EXPECT_TRUE(QDir(dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(MusicRipPage, CdRuleStopsCdPlaybackAndHoldsTheDriveForTheRun) {
    // A disc image with one short track.
    const std::string bin = src + "/disc.bin";
    const char* sox[] = {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed",
                         "-L", "-t", "raw", bin.c_str(), "synth", "1", "sine", "880", nullptr};
    ASSERT_EQ(RunProgram(sox), 0);
    std::ofstream(src + "/disc.cue")
        << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    // With the main player on a CD track, the run stops it once, shows the CD message and holds
    // the drive: SetRippingCd receives true at the start and false at the end.
    mainPlaysCd = true;
    page->CmbFormat->setCurrentIndex(0);
    page->SetSources({Src("a.wav"), Src("disc.cue/Track01.cda")});
    page->SetDestination(dest);
    page->ConvertClick();
    EXPECT_EQ(stops, 1);
    // Only the first 36 characters are compared, so the rest of the message may change without
    // breaking the test.
    EXPECT_EQ(messages.value(0).left(36), "Cannot Rip CD and play CD at the sam");
    EXPECT_TRUE(page->IsRippingCD());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(page->IsRippingCD());
    EXPECT_EQ(rippingCd, std::vector<bool>({true, false}));
    EXPECT_TRUE(QFileInfo::exists(dest + "/Track01.wav"));
    EXPECT_EQ(completed.size(), 1);
}

TEST(CdRipping, TheTransportRefusesCdTracksWhileADiscIsRead) {
    QStringList shown;
    TTransport transport([&shown](const QString& t) { shown << t; });
    bool ripping = true;
    // The ripping flag is read through CdRipping at the moment RenderMyItem is called. While it is
    // true, a .cda item only shows the message and leaves Current null.
    transport.CdRipping = [&ripping] { return ripping; };
    TPlaylistItem item;
    item.SetFilename("/dev/sr0/Track01.cda");
    item.SetExtension(".cda");
    transport.RenderMyItem(&item);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Cannot Rip CD and play CD at the same time."));
    EXPECT_EQ(transport.Current(), nullptr);
}

} // namespace
