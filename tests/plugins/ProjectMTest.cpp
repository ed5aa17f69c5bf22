// projectM through the visualisation add-on, drawn for real under a private Xvfb (llvmpipe):
// a moving picture while music plays, a preset switched in place, a junk preset survived, the
// settings dialog kept in its file, and nothing left after Stop.

#include "AddonLoader.h"
#include "AddonVis.h"
#include "AudioFixtures.h"
#include "DesktopServers.h"
#include "Engine.h"
#include "PulseTestServer.h"
#include "VisHost.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using namespace std::chrono_literals;
const QString kPack = "/usr/share/projectM/presets/presets_yin";

// What the allocator has handed out and not had back, mapped blocks included.
long HeapInUseKb() {
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
#else
    return 0;
#endif
}

// Bright pixels on a grid: a black or empty picture has none.
int Lit(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5)
            if (qGray(img.pixel(x, y)) > 16) ++n;
    return n;
}

class ProjectM : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!TXvfbServer::Available()) return;
        fX = new TXvfbServer;
        if (!fX->Start()) return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "plugins_projectm_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    void SetUp() override {
        if (!QApplication::instance()) GTEST_SKIP() << "no Xvfb";
        LoadAddonsFrom(ORVESSA_BIN_DIR);
        ASSERT_TRUE(VisAvailable);
        ASSERT_TRUE(fDir.isValid());
        fArea.resize(400, 170);
        fArea.show();
        fPorts.showView = [this](QWidget* view) {
            fShown.push_back(view);
            if (!view) return;
            view->setParent(&fArea);
            view->setGeometry(fArea.rect());
            view->show();
        };
        fHost = std::make_unique<TVisHost>(fPorts);
        fHost->SettingsFile = fDir.filePath("vis.ini");
    }
    void TearDown() override {
        fHost.reset();
        UnloadAddons();
    }
    QWidget* View() const { return fHost->ShownView(); }
    static inline TXvfbServer* fX = nullptr;
    QTemporaryDir fDir;
    QWidget fArea;
    TVisPorts fPorts;
    std::vector<QWidget*> fShown;
    std::unique_ptr<TVisHost> fHost;
};

TEST_F(ProjectM, APackDrawsAMovingPictureFromTheMusicAndStopLeavesNothing) {
    ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
    const std::string dir = MakeTempFolder("orv-pm-");
    ASSERT_TRUE(MakeSine(dir + "/tone.wav", 220, 20.0, 0.8));
    const HORVCHANNEL ch = OrvStreamCreateFile(false, (dir + "/tone.wav").c_str(), 0, 0, 0);
    ASSERT_TRUE(OrvChannelPlay(ch, false));

    fHost->RenderChannel(ch);
    ASSERT_TRUE(fHost->StartPlugin(kVisKindProjectM, kPack, 0)) << fHost->LastError().toStdString();
    QPointer<QWidget> view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(fShown.back(), view.data());
    QImage first;
    ASSERT_TRUE(WaitUntil([&] {
        first = view->grab().toImage();
        return Lit(first) > 50;
    }, 20s));
    QImage second;
    EXPECT_TRUE(WaitUntil([&] {
        second = view->grab().toImage();
        return second != first && Lit(second) > 50;
    }, 10s));
    if (qEnvironmentVariableIsSet("ORVESSA_SHOTS")) {
        first.save("/work/shots/vis3-projectm-frame1.png");
        second.save("/work/shots/vis3-projectm-frame2.png");
    }

    // Another preset, in place: the same view goes on drawing.
    fHost->SelectModule(3);
    ASSERT_EQ(View(), view.data());
    EXPECT_TRUE(WaitUntil([&] { return Lit(view->grab().toImage()) > 50; }, 10s));

    // Capped below the area: drawn small and scaled up over the whole area.
    fHost->SetMaxRenderSize(160, 68);
    EXPECT_TRUE(WaitUntil([&] { return view->property("pictureSize").toSize() == QSize(160, 68); }, 10s));
    QImage capped;
    EXPECT_TRUE(WaitUntil([&] {
        capped = view->grab().toImage();
        return Lit(capped.copy(200, 85, 200, 85)) > 20 && Lit(capped.copy(0, 0, 200, 85)) > 20;
    }, 10s));
    EXPECT_EQ(capped.size(), QSize(400, 170));
    if (qEnvironmentVariableIsSet("ORVESSA_SHOTS")) capped.save("/work/shots/vis3-projectm-capped.png");

    // The area grows: the picture follows and fills it, top to bottom.
    fHost->SetMaxRenderSize(0, 0);
    fArea.resize(320, 240);
    view->setGeometry(fArea.rect());
    EXPECT_TRUE(WaitUntil([&] { return view->property("pictureSize").toSize() == QSize(320, 240); }, 10s));
    QImage grown;
    EXPECT_TRUE(WaitUntil([&] {
        grown = view->grab().toImage();
        return Lit(grown.copy(0, 0, 320, 80)) > 20 && Lit(grown.copy(0, 160, 320, 80)) > 20;
    }, 10s)) << Lit(grown.copy(0, 0, 320, 80)) << " " << Lit(grown.copy(0, 160, 320, 80));
    if (qEnvironmentVariableIsSet("ORVESSA_SHOTS")) grown.save("/work/shots/vis3-projectm-resized.png");

    fHost->StopPlugin();
    EXPECT_FALSE(fHost->Running());
    EXPECT_TRUE(view.isNull()); // the add-on's widget and its projectM are gone
    EXPECT_EQ(fShown.back(), nullptr);
    OrvStreamFree(ch);
    OrvFree();
    RemoveTree(dir);
}

TEST_F(ProjectM, ALeftClickMovesThePackToItsNextPresetAndTheAreaStillSeesIt) {
    struct : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            presses += e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } areaLog;
    fArea.installEventFilter(&areaLog);
    ASSERT_TRUE(fHost->StartPlugin(kVisKindProjectM, kPack, 2)) << fHost->LastError().toStdString();
    QPointer<QWidget> view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->property("preset").isValid(); }, 20s));
    EXPECT_EQ(view->property("preset").toInt(), 2);
    const auto press = [&](Qt::MouseButton button) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(200, 80), view->mapToGlobal(QPointF(200, 80)),
                      button, button, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    press(Qt::RightButton); // the area's menu, not the plug-in's
    press(Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return view->property("preset").toInt() == 3; }, 10s));
    press(Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return view->property("preset").toInt() == 4; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return Lit(view->grab().toImage()) > 50; }, 10s));
    EXPECT_EQ(areaLog.presses, 3);
    fHost->StopPlugin();
    fArea.removeEventFilter(&areaLog);
}

TEST_F(ProjectM, StartsAndStopsOneAfterAnotherNeitherCorruptTheHeapNorPileUp) {
    // Each start makes a projectM in a GL context of its own and each stop deletes both: a
    // fault in that order shows as the heap's own abort within a few rounds, and anything kept
    // per start as a growing heap. The heap in use is counted rather than the RSS, which jumps
    // by several MB whenever the allocator gives the top of its heap back or takes it again.
    const auto round = [&](int module) {
        ASSERT_TRUE(fHost->StartPlugin(kVisKindProjectM, kPack, module)) << fHost->LastError().toStdString();
        QPointer<QWidget> view = View();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return view->property("frames").toInt() >= 3; }, 20s));
        fHost->StopPlugin();
        EXPECT_TRUE(view.isNull());
    };
    for (int i = 0; i < 6; ++i) // the allocator's and the GL driver's own first growth
        round(i % 4);
    const long before = HeapInUseKb();
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i)
        round(i % 4);
    const long grown = HeapInUseKb() - before;
    // A projectM kept alive costs about 12 MB a start at this size; the four textures and the
    // buffer its destructor forgets, left in a context that outlives the pack, about 520 kB.
    // Deleted with its own context, a few kB remain.
    EXPECT_LT(grown, kRounds * 64) << grown << " kB after " << kRounds << " starts";
    EXPECT_GT(before, 0) << "the heap in use is not known here";
}

TEST_F(ProjectM, AJunkPresetDoesNotStopThePack) {
    const QString pack = fDir.filePath("pack");
    QDir().mkpath(pack);
    {
        QFile junk(pack + "/a-junk.milk");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, '\xff'));
    }
    const QStringList presets = QDir(kPack).entryList({"*.milk"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(presets.isEmpty());
    ASSERT_TRUE(QFile::copy(kPack + "/" + presets[0], pack + "/b-good.milk"));
    ASSERT_TRUE(fHost->StartPlugin(kVisKindProjectM, pack, 0)) << fHost->LastError().toStdString();
    QPointer<QWidget> view = View();
    ASSERT_NE(view, nullptr);
    // projectM takes the junk as an empty preset: the pack goes on, and the good one draws.
    fHost->SelectModule(1);
    ASSERT_EQ(View(), view.data());
    EXPECT_TRUE(WaitUntil([&] { return Lit(view->grab().toImage()) > 50; }, 10s));
    fHost->StopPlugin();
    EXPECT_TRUE(view.isNull());

    // A folder without presets never starts, and says why.
    QDir().mkpath(fDir.filePath("empty"));
    EXPECT_FALSE(fHost->StartPlugin(kVisKindProjectM, fDir.filePath("empty"), 0));
    EXPECT_TRUE(fHost->LastError().contains("no presets")) << fHost->LastError().toStdString();
}

TEST_F(ProjectM, TheSettingsDialogKeepsDurationAndShuffle) {
    fHost->SetChoice({kVisKindProjectM, kPack, 0});
    ASSERT_TRUE(fHost->Start());
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->objectName(), "ProjectMConfig");
        dialog->findChild<QSpinBox*>("PresetDuration")->setValue(12);
        dialog->findChild<QCheckBox*>("Shuffle")->setChecked(true);
        dialog->accept();
    });
    fHost->Configure();
    QSettings ini(fHost->SettingsFile, QSettings::IniFormat);
    EXPECT_EQ(ini.value("projectM/PresetDuration").toInt(), 12);
    EXPECT_TRUE(ini.value("projectM/Shuffle").toBool());
    EXPECT_TRUE(fHost->Running());

    // Cancelled: nothing changes.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QSpinBox*>("PresetDuration")->setValue(99);
        dialog->reject();
    });
    fHost->Configure();
    ini.sync();
    EXPECT_EQ(QSettings(fHost->SettingsFile, QSettings::IniFormat).value("projectM/PresetDuration").toInt(), 12);
}

} // namespace
