/*
 * Tests for the options window: its pages and the hooks where add-on pages go, the About
 * spectrum's animation on the shared frame clock, and the device, flag and fading values it sends
 * through the TOptionsPorts callbacks. Further tests check the keys written on close, the proxy
 * password kept out of config.ini, retranslation, the screen-resolution cap, and pictures under
 * skin, hue and language changes. Each test points AppDir at a fresh temporary folder, so a
 * TOptions built afterwards reads and writes config.ini there. SetPorts pushes the stored values
 * to the callbacks, so callbacks are set before it and counters are cleared just before it.
 */
#include "AddonLoader.h"
#include "AppPaths.h"
#include "DspHost.h"
#include "MusicRipPage.h"
#include "OptionsLogic.h"
#include "TDspPage.h"
#include "TVisPage.h"
#include "VisHost.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "Languages.h"
#include "TDataModule1.h"
#include "RunEvents.h"
#include "TFrameClock.h"
#include "TOptions.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Fixture shared by every test here: one QApplication for the whole suite, and a new temporary
// folder per test that stands in for the program folder.
class OptionsWindowTest : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv, so they are static and outlive this call; a
    // QApplication is made only if none exists yet.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "options_window_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    // AppDir must be set, with its trailing slash, before any TOptions is built. The tests then
    // read back dir.filePath("config.ini") as the file the window wrote.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppDir = dir.path() + "/";
    }
    // Creates the parent folders first, so "Lang/fr.lng" makes Lang. WriteOnly truncates any
    // earlier content. A failed ASSERT here leaves only this helper, not the test.
    void writeFile(const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).path());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(OptionsWindowTest, EveryPageAndItsHooksExist) {
    TOptions options;
    const QStringList captions = {"Audio",        "Dsp plugins",   "Appearance",
                                  "Visualizer",   "Extensions",    "Miscellaneous",
                                  "Music ripper", "Radio",         "About"};
    // ASSERT rather than EXPECT, so the caption loop below never asks for a tab index that does
    // not exist.
    ASSERT_EQ(options.Sheet()->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i) EXPECT_EQ(options.Sheet()->tabText(i), captions[i]);
    // Each hook must give a host that already has a layout, because add-on pages are added with
    // host->layout()->addWidget, as the add-on test does.
    for (const char* hook : {"DspSheet", "ExtensionSheet", "MusicRipSheet", "RadioSheet",
                             "VisualizerSheet"}) {
        QWidget* host = options.PageHost(hook);
        ASSERT_NE(host, nullptr) << hook;
        EXPECT_NE(host->layout(), nullptr) << hook;
    }
    // With no config.ini the defaults apply: a 500 ms buffer, FT2 mode and 48000 Hz.
    EXPECT_EQ(options.lbBuflen->text(), "Buffer : 500 ms");
    EXPECT_EQ(options.lbFastProWay->text(), "Playback Mode : FT2");
    EXPECT_EQ(options.ComboFreq->currentText(), "48000 Hz");
}

// The About spectrum moves on the shared frame clock, and only while its page is in view
// and a channel plays (or is paused); otherwise the page is drawn once, still.
TEST_F(OptionsWindowTest, AboutSpectrumMovesOnTheFrameClockOnlyWhileInViewAndPlaying) {
    TOptions options;
    uint32_t channel = 0;
    TOptionsPorts ports;
    ports.PlayingChannel = [&channel] { return channel; };
    options.SetPorts(ports);
    // The About page is made current before the window is shown, so later only visibility, window
    // state and the channel decide whether it moves.
    QWidget* about = options.findChild<QWidget*>("AboutSheet");
    ASSERT_NE(about, nullptr);
    options.Sheet()->setCurrentWidget(about);
    // Counts paint events on the spectrum frame. It returns false so every paint still reaches the
    // widget.
    struct TPaintCounter : QObject {
        int Painted = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Painted;
            return false;
        }
    } frames;
    options.PaintFrameAbout->installEventFilter(&frames);
    // Clears the count, pumps events for ms milliseconds and returns the paints seen in that span.
    const auto framesIn = [&](int ms) {
        frames.Painted = 0;
        runEventsFor(ms);
        return frames.Painted;
    };
    // Moving means both the window's own flag and the shared clock are on. Along the way it fails
    // any active child QTimer faster than 100 ms, since frames must come from the clock.
    const auto moving = [&] {
        // No timer of the window's own: the clock is the one that runs.
        for (const QTimer* t : options.findChildren<QTimer*>())
            EXPECT_FALSE(t->isActive() && t->interval() < 100) << t->objectName().toStdString();
        return options.AboutAnimates() && TFrameClock::Shared().IsActive();
    };

    // A channel plays while the window is still hidden, so PlaybackChanged must not start the
    // animation.
    channel = 77; // nothing is shown yet
    options.PlaybackChanged();
    EXPECT_FALSE(options.AboutAnimates());
    channel = 0;
    options.show();
    EXPECT_FALSE(options.AboutAnimates());
    // The first 50 ms let the single still paint happen, so the following 200 ms must count zero
    // paints.
    runEventsFor(50);
    EXPECT_EQ(framesIn(200), 0) << "the still page is not drawn again and again";

    channel = 77;
    options.PlaybackChanged();
    EXPECT_TRUE(moving());
    // Over 300 ms more than four paints: on average a frame at least every 75 ms.
    EXPECT_GT(framesIn(300), 4);

    // Another page in view, a hidden or a minimised window: nothing moves.
    options.Sheet()->setCurrentIndex(0);
    EXPECT_FALSE(options.AboutAnimates());
    options.Sheet()->setCurrentWidget(about);
    EXPECT_TRUE(moving());
    options.hide();
    EXPECT_FALSE(options.AboutAnimates());
    // Hiding stops the shared clock as well, not only the window's flag.
    EXPECT_FALSE(TFrameClock::Shared().IsActive());
    options.show();
    EXPECT_TRUE(moving());
    // A minimised window stays shown but counts as out of view.
    options.showMinimized();
    EXPECT_FALSE(options.AboutAnimates());
    options.showNormal();
    EXPECT_TRUE(moving());

    // The channel goes: one last frame shows the still page, then the clock rests.
    channel = 0;
    options.PlaybackChanged();
    EXPECT_FALSE(options.AboutAnimates());
    // As after showing, 50 ms absorb the one last still frame before counting.
    runEventsFor(50);
    EXPECT_EQ(framesIn(200), 0);
    // A channel that ends unannounced is noticed on the next frame.
    channel = 77;
    options.PlaybackChanged();
    EXPECT_TRUE(moving());
    channel = 0;
    // PlaybackChanged is not called here, so the stop must come from a frame polling
    // PlayingChannel and seeing 0. WaitUntil allows up to two seconds.
    EXPECT_TRUE(WaitUntil([&] { return !options.AboutAnimates(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(TFrameClock::Shared().IsActive());
    options.PaintFrameAbout->removeEventFilter(&frames);
}

// Rows in the combo are not device numbers. Of the three devices, the one with flags 0 is left
// out, so the combo holds devices 1 and 3. Row 1 must send device 3 with "sink2", not device 2.
TEST_F(OptionsWindowTest, OutputChoiceSendsTheDeviceNotTheRow) {
    TOptions options;
    int device = -1;
    QString id;
    TOptionsPorts ports;
    ports.SetOutput = [&](int d, const QString& i) {
        device = d;
        id = i;
    };
    options.SetPorts(ports);
    // SetPorts applies the stored row without calling SetOutput, so device keeps its -1.
    EXPECT_EQ(device, -1); // applying the stored row is not a choice
    options.RefreshDevices({{1, "No sound", "null", kDeviceEnabled},
                            {2, "Hidden", "hidden", 0},
                            {3, "Second sink", "sink2", kDeviceEnabled}},
                           {});
    ASSERT_EQ(options.comboOutputs->count(), 2);
    // Emitting activated acts as a user's pick; setCurrentIndex alone would not emit activated.
    emit options.comboOutputs->activated(1);
    EXPECT_EQ(device, 3);
    EXPECT_EQ(id, "sink2");
    // The empty second list means no input devices, which leaves the input combo disabled.
    EXPECT_FALSE(options.CmbInput->isEnabled()); // no inputs: recording is off
}

// The file holds PlaybMode=0, FadingTime=99999 and Saturation=5. SetPorts sends flag 0 and a
// fading time limited to 5000. Bar value 1 sends 0x4000 and shows PT1. Closing writes back 1, 5000
// and -40, plus the absent BufferLenght as 500.
TEST_F(OptionsWindowTest, ModuleBarsSetFlagsAndClosingWritesTheKeys) {
    writeFile("config.ini", "[Options]\nPlaybMode=0\nFadingTime=99999\nSaturation=5\n");
    TOptions options;
    // Both start at 1, so a call that sends 0 differs from no call at all.
    uint32_t fastPro = 1, fade = 1;
    TOptionsPorts ports;
    // Only the middle argument, the flags, is kept.
    ports.SetModuleFlags = [&](uint32_t, uint32_t f, uint32_t) { fastPro = f; };
    ports.SetFadingTime = [&](int ms) { fade = uint32_t(ms); };
    options.SetPorts(ports);
    EXPECT_EQ(fastPro, 0u);
    EXPECT_EQ(fade, 5000u);
    options.FastProTrck->setValue(1);
    EXPECT_EQ(fastPro, 0x4000u);
    EXPECT_EQ(options.lbFastProWay->text(), "Playback Mode : PT1");
    // A saturation of 7 does not stay: the bar moves it to 0.
    options.sTrackBarSat->setValue(7); // snaps to 0
    EXPECT_EQ(options.sTrackBarSat->value(), 0);
    options.sTrackBarSat->setValue(-40);
    ASSERT_TRUE(options.FormCloseQuery());
    const TIniFile ini(dir.filePath("config.ini"));
    EXPECT_EQ(ini.ReadInteger("Options", "PlaybMode", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Options", "FadingTime", -1), 5000);
    EXPECT_EQ(ini.ReadInteger("Options", "Saturation", 0), -40);
    EXPECT_EQ(ini.ReadInteger("Options", "BufferLenght", -1), 500);
    EXPECT_TRUE(ini.ValueExists("Options", "VisualizationLineMode"));
}

TEST_F(OptionsWindowTest, ProxyPasswordStaysOutOfTheFile) {
    // No bus at all here: the user's own secret store must not receive a test's password.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A socket that does not exist makes every secret-store request fail, so the window cannot
    // hand the password to the running desktop session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvessa-test-bus");
    writeFile("config.ini", "[Options]\nProxyName=me:hunter2@proxy:3128\n");
    {
        TOptions options;
        ASSERT_TRUE(options.FormCloseQuery());
    }
    const TIniFile ini(dir.filePath("config.ini"));
    // The password part is dropped from the stored value; the user, host and port stay.
    EXPECT_EQ(ini.ReadString("Options", "ProxyName", ""), "me@proxy:3128");
    // qgetenv gives a null array when the variable was unset, so the variable is removed again
    // rather than left set to an empty value.
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// The language file offers texts for lbBuflen and MemoShorcuts, but both are built by the code and
// must ignore them. lbBuflen is composed from the SBuffer constant: "Tampon : 500 ms".
TEST_F(OptionsWindowTest, LanguageSwitchRetranslatesButLeavesBuiltTextsAlone) {
    writeFile("Lang/fr.lng", "[Language]\nName=Fran\xC3\xA7"
                             "ais\n[Constants]\nSBuffer=Tampon\n"
                             "[Options]\ngbRestart.title=Red\xC3\xA9marrer\n"
                             "lbBuflen.text=never\nMemoShorcuts.plainText=never\n");
    auto& langs = TLanguages::instance();
    // After the scan, index 1 is the language from this file and index 0 is the one in use before,
    // which the test restores.
    langs.ScanFolder(dir.filePath("Lang"));
    TOptions options;
    langs.SetCurrent(1);
    EXPECT_EQ(options.findChild<QGroupBox*>("gbRestart")->title(), "Redémarrer");
    EXPECT_EQ(options.lbBuflen->text(), "Tampon : 500 ms"); // built from the constant
    EXPECT_TRUE(options.MemoShorcuts->toPlainText().contains("Play = Insert or X"));
    langs.SetCurrent(0);
    EXPECT_EQ(options.lbBuflen->text(), "Buffer : 500 ms");
    // TLanguages is a shared singleton. Rescanning a folder that does not exist keeps this file's
    // language out of later tests.
    langs.ScanFolder(dir.filePath("none"));
}

// Stored rows 5 and 0 map to 1280x1024 and 320x240. Out-of-range 17, negative -2 and non-numeric
// "wide" all fall back to 800x600.
TEST_F(OptionsWindowTest, PluginResolutionCapsTheVisualizationSizeThroughThePort) {
    struct TCase {
        const char* stored;
        QSize cap;
    };
    QList<QSize> sent;
    TOptionsPorts ports;
    ports.SetScreenResolution = [&](int w, int h) { sent << QSize(w, h); };
    // The stored row reaches the vis host when the ports are set; outside the list, 800x600.
    for (const TCase& c : {TCase{"5", {1280, 1024}}, TCase{"0", {320, 240}},
                           TCase{"17", {800, 600}}, TCase{"-2", {800, 600}},
                           TCase{"wide", {800, 600}}}) {
        SCOPED_TRACE(c.stored);
        // Each case starts from a file holding only its own ScreenRes line.
        QFile::remove(dir.filePath("config.ini"));
        writeFile("config.ini", QByteArray("[Options]\nScreenRes=") + c.stored + "\n");
        TOptions options;
        // Cleared after construction, so only what SetPorts sends is compared.
        sent.clear();
        options.SetPorts(ports);
        EXPECT_EQ(sent, QList<QSize>{c.cap});
    }
    // A choice in the list is sent at once, and is what closing stores.
    TOptions options;
    options.SetPorts(ports);
    sent.clear();
    // Rows 1 and 4 are sent as 512x384 and 1024x768 at once. Closing then stores the row, 4, not a
    // size.
    options.cbScreenRes->setCurrentIndex(1);
    options.cbScreenRes->setCurrentIndex(4);
    EXPECT_EQ(sent, (QList<QSize>{{512, 384}, {1024, 768}}));
    options.FormCloseQuery();
    EXPECT_EQ(ConfigIni().ReadInteger("Options", "ScreenRes", -1), 4);
}

namespace {
// Two pictures side by side: before and after a change.
QImage sideBySide(QImage a, QImage b) {
    // With a ratio of 1, drawImage places and sizes by device pixels. At scale 2, an image keeping
    // ratio 2 would be drawn at half size.
    a.setDevicePixelRatio(1); // device pixels side by side, whatever the scale
    b.setDevicePixelRatio(1);
    // An 8-pixel white gap separates the two pictures; the height is that of the taller one.
    QImage out(a.width() + b.width() + 8, std::max(a.height(), b.height()), QImage::Format_RGB32);
    out.setDevicePixelRatio(1);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, a);
    p.drawImage(a.width() + 8, 0, b);
    return out;
}

QRgb backgroundOf(const QImage& img) {
    // Sampled at the horizontal middle, 3 pixels above the bottom edge, a point the test treats as
    // window background.
    return img.pixel(img.width() / 2, img.height() - 3);
}
} // namespace

// Every page drawn with a skin, then a skin change, a hue change and a language change.
// With ORVESSA_SHOTS set the pictures are saved there (run once more with QT_SCALE_FACTOR=2).
TEST_F(OptionsWindowTest, PagesFollowSkinHueAndLanguage) {
    writeFile("Lang/fr.lng", "[Language]\nName=Fran\xC3\xA7"
                             "ais\n[Constants]\nSBuffer=Tampon\nSFadeTime=Fondu\n"
                             "SPlaybackMode=Mode de lecture\nSRamping=Rampe\n"
                             "[Options]\ngbRestart.title=Red\xC3\xA9marrer Orvessa pour appliquer\n"
                             "lblOptionsCaption.text=Options\n");
    auto& langs = TLanguages::instance();
    // Loads the add-ons so their pages exist and are drawn with the rest.
    LoadAddons(); // the pages of the add-ons
    TDataModule1 skins;
    langs.ScanFolder(dir.filePath("Lang"));
    ASSERT_TRUE(skins.LoadSkin("graphite (internal)", 0, 0));
    TOptionsPorts ports;
    // Both ports read the skin module at call time, so they follow each LoadSkin below.
    ports.ActiveEditColor = [&skins] { return skins.CurrentSkin().activeEdit; };
    ports.CurrentSkin = [&skins] { return skins.CurrentSkin().name; };
    TOptions options;
    options.SetPorts(ports);
    // Without this connection a skin or hue change would not reach the window's backgrounds.
    QObject::connect(&skins, &TDataModule1::InterfaceColorsChanged, &options,
                     [&options] { options.UpdateBackgroundsColor(); });
    options.show();
    QCoreApplication::processEvents();

    const QString shots = qEnvironmentVariable("ORVESSA_SHOTS");
    const qreal dpr = options.devicePixelRatioF();
    // A ratio above 1.5 is labelled 2x, otherwise 1x, so both runs can save into one folder.
    const QString scale = dpr > 1.5 ? "2x" : "1x";
    auto save = [&](const QImage& img, const QString& name) {
        if (!shots.isEmpty()) img.save(shots + "/opts-" + name + "-" + scale + ".png");
    };
    auto shot = [&] {
        QCoreApplication::processEvents();
        return options.grab().toImage();
    };

    QTabWidget* sheet = options.Sheet();
    for (int i = 0; i < sheet->count(); ++i) {
        // Hidden tabs cannot be made current in a useful way and are skipped.
        if (!sheet->isTabVisible(i)) continue;
        sheet->setCurrentIndex(i);
        const QImage img = shot();
        SCOPED_TRACE(sheet->widget(i)->objectName().toStdString());
        // grab() gives device pixels: at ratio 2, a 600x400 window becomes 1200x800.
        ASSERT_EQ(img.size(), options.size() * dpr);
        // The page is drawn: not a blank picture.
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3) colours.insert(img.pixel(x, y));
        EXPECT_GT(colours.size(), 8);
        save(img, "page-" + sheet->widget(i)->objectName());
    }

    // Skin change: the Appearance page in graphite, then in WMP11.
    sheet->setCurrentWidget(options.findChild<QWidget*>("ColorSheet"));
    const QImage graphite = shot();
    ASSERT_TRUE(skins.LoadSkin("WMP11 (internal)", 0, 0));
    const QImage wmp = shot();
    EXPECT_NE(backgroundOf(graphite), backgroundOf(wmp));
    // After the change, the sampled background equals the new skin's window colour.
    EXPECT_EQ(backgroundOf(wmp), skins.CurrentSkin().window.rgb());
    EXPECT_EQ(options.SkinSelector->currentText(), "WMP11 (internal)");
    save(sideBySide(graphite, wmp), "skin-change");

    // Hue change: the same skin turned by 200 degrees.
    ASSERT_TRUE(skins.LoadSkin("WMP11 (internal)", 200, 30));
    const QImage turned = shot();
    EXPECT_NE(turned, wmp);
    save(sideBySide(wmp, turned), "hue-change");

    // Language change: the Audio page in English, then in French.
    ASSERT_TRUE(skins.LoadSkin("graphite (internal)", 0, 0));
    sheet->setCurrentWidget(options.findChild<QWidget*>("AudioSheet"));
    const QImage english = shot();
    langs.SetCurrent(1);
    const QImage french = shot();
    EXPECT_EQ(options.lbBuflen->text(), "Tampon : 500 ms");
    EXPECT_NE(english, french);
    save(sideBySide(english, french), "language-change");
    langs.SetCurrent(0);
    langs.ScanFolder(dir.filePath("none"));
    UnloadAddons();
}

// The add-on pages as the program fills them: the real add-ons with the system's projectM
// presets and LADSPA plug-ins, and the ripper with files chosen. With ORVESSA_SHOTS set the
// pictures are saved there.
TEST_F(OptionsWindowTest, AddOnPagesShowTheirEntries) {
    // Needs the system's projectM presets and the LADSPA amplifier; without them the test is
    // skipped.
    const QString presets = "/usr/share/projectM/presets", ladspa = "/usr/lib/ladspa";
    if (QDir(presets).isEmpty() || !QFile::exists(ladspa + "/amp.so"))
        GTEST_SKIP() << "the projectM presets or the LADSPA plug-ins are not installed";
    LoadAddons();
    ASSERT_TRUE(VisAvailable);
    ASSERT_TRUE(TDspHost::Available());
    TDataModule1 skins;
    ASSERT_TRUE(skins.LoadSkin("graphite (internal)", 0, 0));
    // A pack of the user's own beside the system's.
    writeFile("VisPlugins/My presets/calm.milk", "[preset00]\n");
    writeFile("VisPlugins/My presets/storm.milk", "[preset00]\n");
    TOptions options;
    TVisHost visHost{TVisPorts{}};
    TDspHost dspHost;
    // The visualizer type is set before TVisPage is built, since the page is handed this combo.
    options.cbVisType->setCurrentIndex(kVisKindProjectM);
    auto* vis = new TVisPage(options.PageHost("VisualizerSheet"), visHost, options.cbVisType, AppDir);
    options.PageHost("VisualizerSheet")->layout()->addWidget(vis);
    auto* dsp = new TDspPage(options.PageHost("DspSheet"), dspHost, AppDir, ladspa);
    options.PageHost("DspSheet")->layout()->addWidget(dsp);
    auto* rip = new TMusicRipPage(options.PageHost("MusicRipSheet"), 2, 1, 1);
    options.PageHost("MusicRipSheet")->layout()->addWidget(rip);
    options.show();
    QCoreApplication::processEvents();

    // The visualizer: the packs, the first one's presets in the grid.
    options.Sheet()->setCurrentWidget(options.findChild<QWidget*>("VisualizerSheetPage"));
    QCoreApplication::processEvents();
    ASSERT_GT(vis->PluginList->count(), 1);
    QStringList packs;
    for (int i = 0; i < vis->PluginList->count(); ++i) packs << vis->PluginList->item(i)->text();
    EXPECT_TRUE(packs.contains("My presets")) << packs.join(", ").toStdString();
    // indexOf returns qsizetype; setCurrentRow takes int.
    vis->PluginList->setCurrentRow(int(packs.indexOf("My presets")));
    vis->PluginListClick();
    // The user's pack lists exactly its two .milk files.
    EXPECT_EQ(vis->VisModules->rowCount(), 2);
    vis->PluginList->setCurrentRow(0);
    vis->PluginListClick();
    EXPECT_GT(vis->VisModules->rowCount(), 0);

    // DSP: the system's plug-ins listed after "None", the amplifier chosen with its modules.
    ASSERT_GT(dsp->DspListBox->count(), 2);
    const QList<QListWidgetItem*> amp = dsp->DspListBox->findItems("amp.so", Qt::MatchExactly);
    ASSERT_EQ(amp.size(), 1);
    dsp->DspListBox->setCurrentItem(amp.first());
    dsp->DspListBoxClick();
    EXPECT_GT(dsp->DspModules->count(), 1);
    EXPECT_NE(dsp->DspName->text(), "No Plugin");

    // The ripper with three files and a destination.
    const QStringList files = {dir.filePath("Music/01 - Overture.flac"), dir.filePath("Music/02 - Theme.flac"),
                               dir.filePath("Music/03 - Finale.flac")};
    // writeFile joins its name with the temporary folder, so it gets the path relative to that
    // folder.
    for (const QString& f : files) writeFile(QDir(dir.path()).relativeFilePath(f), "x");
    rip->SetSources(files);
    rip->SetDestination(dir.filePath("Converted"));
    EXPECT_FALSE(rip->EditFileName->text().isEmpty());
    EXPECT_FALSE(rip->EditDest->text().isEmpty());

    const QString shots = qEnvironmentVariable("ORVESSA_SHOTS");
    const QString scale = options.devicePixelRatioF() > 1.5 ? "2x" : "1x";
    // Each page's object name is paired with the short name used in its picture's file name.
    const std::pair<const char*, const char*> pages[] = {
        {"VisualizerSheetPage", "vis"}, {"DspSheetPage", "dsp"}, {"MusicRipSheetPage", "ripper"}};
    for (const auto& [page, name] : pages) {
        options.Sheet()->setCurrentWidget(options.findChild<QWidget*>(page));
        QCoreApplication::processEvents();
        const QImage img = options.grab().toImage();
        EXPECT_FALSE(img.isNull()) << page;
        if (!shots.isEmpty()) img.save(QString("%1/opts-page-%2-%3.png").arg(shots, name, scale));
    }
    // The hosts are stopped and cleared while the add-ons are still loaded, and the add-ons are
    // unloaded last.
    options.hide();
    visHost.StopPlugin();
    dspHost.Clear();
    UnloadAddons();
}
