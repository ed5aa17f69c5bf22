// The DSP page with real sound: the amplifier at gain 0.5 halves what the sink plays, "None"
// gives it back, and the choice with its gain comes back after a restart. Also the page's list
// (None first, subfolders, the count caption) and its stored choice after the folder changed.

#include "AddonLoader.h"
#include "AppPaths.h"
#include "AudioFixtures.h"
#include "DspHost.h"
#include "IniFile.h"
#include "PulseTestServer.h"
#include "TDspPage.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
const QString kAmp = "/usr/lib/ladspa/amp.so";

class DspPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        AppDir = fDir.path() + "/";
        LoadAddonsFrom(ORVESSA_BIN_DIR);
        ASSERT_TRUE(TDspHost::Available());
    }
    void TearDown() override {
        fHost.Clear();
        UnloadAddons();
    }
    void Put(const QString& from, const QString& rel) {
        QDir().mkpath(QFileInfo(fDir.filePath(rel)).path());
        ASSERT_TRUE(QFile::copy(from, fDir.filePath(rel)));
    }
    static void Click(TDspPage& page, int row) {
        page.DspListBox->setCurrentRow(row);
        page.DspListBoxClick();
    }
    static QStringList Rows(const TDspPage& page) {
        QStringList r;
        for (int i = 0; i < page.DspListBox->count(); ++i)
            r << page.DspListBox->item(i)->text();
        return r;
    }
    QTemporaryDir fDir;
    TDspHost fHost;
};

TEST_F(DspPage, ListHasNoneFirstSubfoldersAndTheCount) {
    Put(kAmp, "Plugins/amp.so");
    Put(TEST_LADSPA_FIXTURE, "Plugins/tests/fixture.so");
    {
        QFile junk(fDir.filePath("Plugins/junk.so"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("junk");
    }
    ASSERT_TRUE(QFile::link(fDir.filePath("Plugins"), fDir.filePath("Plugins/tests/loop")));
    TDspPage page(nullptr, fHost, AppDir, "");
    EXPECT_EQ(Rows(page), QStringList({"None", "amp.so", "junk.so", "fixture.so"}));
    EXPECT_EQ(page.DsPCount->title(), "Available DSP Plugins : 3");
    EXPECT_EQ(page.DspListBox->currentRow(), 0);
    EXPECT_EQ(page.DspName->text(), "No Plugin");
    EXPECT_EQ(page.DspModules->itemText(0), "None");

    // A subfolder's plug-in: its file name shown, loaded by its full path.
    Click(page, 3);
    EXPECT_TRUE(fHost.Loaded());
    EXPECT_EQ(fHost.Path(), fDir.filePath("Plugins/tests/fixture.so"));
    EXPECT_EQ(page.DspModules->count(), 4);
    EXPECT_EQ(page.DspModules->itemText(1), "Odd ports (cannot run)");
    // Pictures for people reviewing the page, when asked for.
    if (const QString shots = qEnvironmentVariable("ORVESSA_SHOTS"); !shots.isEmpty()) {
        page.resize(420, 360);
        page.grab().save(shots + "/plugins-dsp-page.png");
    }
    // What the add-on refuses: nothing runs, and the page says so.
    Click(page, 2);
    EXPECT_FALSE(fHost.Loaded());
    EXPECT_EQ(page.DspVersion->text(), "0.0.0");
    EXPECT_EQ(page.DspName->text(), "No Plugin");
    EXPECT_EQ(page.DspModules->count(), 0);
}

TEST_F(DspPage, StoredChoiceFollowsItsFileAfterTheFolderChanged) {
    Put(kAmp, "Plugins/b/amp.so");
    Put(TEST_LADSPA_FIXTURE, "Plugins/c/fixture.so");
    {
        TDspPage page(nullptr, fHost, AppDir, "");
        Click(page, 1);
        ASSERT_EQ(fHost.Path(), fDir.filePath("Plugins/b/amp.so"));
    }
    fHost.Clear();
    // A new plug-in sorts before it: the old position now names another file.
    Put(TEST_LADSPA_FIXTURE, "Plugins/a/first.so");
    TDspPage page(nullptr, fHost, AppDir, "");
    EXPECT_EQ(page.DspListBox->currentItem()->text(), "amp.so");
    EXPECT_EQ(fHost.Path(), fDir.filePath("Plugins/b/amp.so"));

    // Settings from before names kept the position only.
    fHost.Clear();
    TIniFile ini = ConfigIni();
    ini.WriteString("Options", "DspSelectionName", "");
    ini.WriteInteger("Options", "DspSelection", 3);
    TDspPage old(nullptr, fHost, AppDir, "");
    EXPECT_EQ(fHost.Path(), fDir.filePath("Plugins/c/fixture.so"));
}

class DspPageSound : public DspPage {
protected:
    void SetUp() override {
        ASSERT_TRUE(fServer.Start()) << fServer.Error();
        DspPage::SetUp();
        ASSERT_TRUE(OrvInit(1, 44100, 0, nullptr)) << OrvErrorGetCode();
        const std::string tone = fServer.Folder() + "/tone.wav";
        ASSERT_TRUE(MakeSine(tone, 1000, 60.0, 0.5));
        fChannel = OrvStreamCreateFile(false, tone.c_str(), 0, 0, 0);
        ASSERT_NE(fChannel, 0u);
        ASSERT_TRUE(OrvChannelPlay(fChannel, false));
    }
    void TearDown() override {
        DspPage::TearDown();
        OrvFree();
        fServer.Stop();
    }
    double Level(const char* name) {
        std::this_thread::sleep_for(300ms);
        const std::string file = fServer.Folder() + "/" + name;
        EXPECT_TRUE(fServer.StartRecording(file)) << fServer.Error();
        std::this_thread::sleep_for(1000ms);
        fServer.StopRecording();
        const TSoxStats s = AnalyseWav(file, 0, 0.05, 0);
        EXPECT_TRUE(s.ok);
        return s.rmsAmplitude;
    }
    std::unique_ptr<TDspPage> NewPage() {
        auto page = std::make_unique<TDspPage>(nullptr, fHost, AppDir, "");
        TDspPagePorts ports;
        ports.CurrentChannel = [this] { return fChannel; };
        page->SetPorts(std::move(ports));
        return page;
    }
    static void SetGainInDialog(TDspPage& page, double gain) {
        QTimer::singleShot(0, [gain] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* spin = dialog->findChild<QDoubleSpinBox*>("control0");
            if (spin) spin->setValue(gain);
            dialog->reject();
        });
        page.configDspClick();
    }
    TPulseTestServer fServer;
    HORVCHANNEL fChannel = 0;
};

TEST_F(DspPageSound, AmplifierAtHalfGainHalvesTheSinkNoneRestoresAndRestartKeepsIt) {
    Put(kAmp, "Plugins/amp.so");
    const double full = Level("full.wav");
    ASSERT_GT(full, 0.2);
    {
        auto page = NewPage();
        Click(*page, 1);
        page->DspModules->setCurrentIndex(1); // the stereo amplifier
        page->DspModulesChange();
        ASSERT_TRUE(fHost.Loaded());
        EXPECT_EQ(fHost.Channel(), fChannel);
        // The gain through the configuration dialog, as a user sets it.
        SetGainInDialog(*page, 0.5);
        EXPECT_NEAR(Level("half.wav") / full, 0.5, 0.05);

        Click(*page, 0);
        EXPECT_FALSE(fHost.Loaded());
        EXPECT_NEAR(Level("none.wav") / full, 1.0, 0.05);
        Click(*page, 1);
        page->DspModules->setCurrentIndex(1);
        page->DspModulesChange();
        SetGainInDialog(*page, 0.5);
    }
    // A restart: the host is empty, the page reads what was stored and runs it again.
    fHost.Clear();
    EXPECT_NEAR(Level("cleared.wav") / full, 1.0, 0.05);
    auto page = NewPage();
    EXPECT_EQ(page->DspListBox->currentRow(), 1);
    EXPECT_EQ(page->DspModules->currentIndex(), 1);
    EXPECT_TRUE(fHost.Loaded());
    EXPECT_EQ(fHost.ControlText(), "0.5");
    EXPECT_NEAR(Level("restarted.wav") / full, 0.5, 0.05);
}

} // namespace
