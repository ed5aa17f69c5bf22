/*
 * Drives a real TEq window over TFakeEqEffects. It checks what reaches the engine, config.ini, the
 * preset file and the info-text callback. Each test starts with both files removed, builds the
 * window with Make, acts on sliders, keys, buttons or the preset dialog, then reads the attached
 * effects back by channel and type. A final test checks that TLevelBar matches a vertical
 * QProgressBar pixel for pixel on every skin.
 */
#include "CommonProc.h"
#include "EqPresets.h"
#include "Equalizer.h"
#include "LevelBar.h"
#include "Skins.h"
#include "FakeEqEffects.h"
#include "FormPreset.h"
#include "IniFile.h"
#include "Languages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Processes pending events at least once, then keeps going until ms milliseconds have passed so
// that timers get a chance to fire.
void Pump(int ms = 0) {
    QElapsedTimer t;
    t.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}
// Sends only the key press, synchronously; no release follows.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

struct EqWindowTest : testing::Test {
    TFakeEqEffects engine;
    QStringList info;

    void SetUp() override {
        // Removing both files makes each TEq start from defaults and write the built-in presets
        // again.
        QFile::remove(AppDir + "config.ini");
        QFile::remove(TEqPresets::DefaultPath());
        // A nonzero channel is needed because ChannelSetFX refuses channel 0 and would attach
        // nothing.
        engine.Channel = 5;
    }
    std::unique_ptr<TEq> Make() {
        auto eq = std::make_unique<TEq>(engine);
        // Every readout the window reports is collected here, so tests check info.last().
        eq->OnInfoText = [this](const QString& t) { info << t; };
        return eq;
    }
    float BandGain(int band) {
        const auto* fx = engine.Find(engine.Channel, EQ_FX_PEAKEQ);
        // A value of -999 means no peak EQ is attached; at() throws if the band was never given
        // parameters.
        return fx ? fx->Bands.at(band).Gain : -999;
    }
};
} // namespace

TEST_F(EqWindowTest, CreationRestoresTheSettingsAndAttachesTheEffects) {
    TIniFile ini = ConfigIni();
    ini.WriteInteger("Eq", "Bar3", -9);
    ini.WriteInteger("Eq", "Reverb", 8);
    ini.WriteInteger("Eq", "Gain", -4);
    ini.WriteBool("EQGen", "AutoGain", false);
    auto eq = Make();
    // With AutoGain off, only these three effects are attached, in this order.
    EXPECT_EQ(engine.TypesOn(5), (std::vector<int>{EQ_FX_PEAKEQ, EQ_FX_COMPRESSOR, EQ_FX_REVERB}));
    // Bar3 feeds Trackbar(3), which drives band index 2: position -9 is band value 9, and 9 / 3
    // gives 3 dB.
    EXPECT_EQ(BandGain(2), 3.0f);
    // A gain of -4 becomes compressor gain 2, because PreampGainDb flips the sign and halves.
    EXPECT_EQ(engine.Find(5, EQ_FX_COMPRESSOR)->Compressor.Gain, 2.0f);
    EXPECT_FLOAT_EQ(engine.Find(5, EQ_FX_REVERB)->Reverb.ReverbMix, -6.144f);
    EXPECT_FALSE(eq->AutoButton()->isChecked());
    EXPECT_EQ(eq->Trackbar(3)->value(), -9);
    // The preset file was missing, so the built-in presets were written.
    EXPECT_EQ(TEqPresets(TEqPresets::DefaultPath()).Count(), 12);
}

TEST_F(EqWindowTest, SlidersApplyTheirBandAndShowTheReadout) {
    auto eq = Make();
    info.clear();
    eq->Trackbar(2)->setValue(-4);
    // Trackbar(2) drives band 1: position -4 is value 4, 4 / 3 gives 1 dB, and the readout shows 4
    // db.
    EXPECT_EQ(BandGain(1), 1.0f);
    EXPECT_EQ(info.last(), "60Hz 4 db");
    eq->ReverbTrack()->setValue(8);
    EXPECT_EQ(info.last(), "Reverb 50%");
    // Each slider sits under its own band.
    for (int n = 1; n < EqBandCount; ++n)
        EXPECT_LT(eq->Trackbar(n)->x(), eq->Trackbar(n + 1)->x());
    // The pre-amp's dB scale fits inside its slider.
    const TTickBarInfo bar = eq->GainTrack()->BarInfo();
    // The labels are measured with the same font used here, and each must end inside the gain
    // slider's width.
    const TDbScale scale = DbScaleLayout(bar, QFontMetrics(QFont("Tahoma", 8)));
    for (const TDbScaleLabel& l : scale.Labels)
        EXPECT_LE(l.TopLeft.x() + QFontMetrics(QFont("Tahoma", 8)).horizontalAdvance(l.Text),
                  eq->GainTrack()->width())
            << l.Text.toStdString();
}

TEST_F(EqWindowTest, ArrowKeysAndTheCentreSnap) {
    auto eq = Make();
    TTickSlider* band = eq->Trackbar(1);
    Key(band, Qt::Key_Right); // raises the band value
    EXPECT_EQ(band->value(), -1);
    Key(band, Qt::Key_Left);
    Key(band, Qt::Key_Left);
    EXPECT_EQ(band->value(), 1);

    // A mouse move with no button pressed triggers the centre snap: position 1 becomes 0, and the
    // band gain and readout follow.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(band, &move);
    Pump();
    EXPECT_EQ(band->value(), 0);
    EXPECT_EQ(BandGain(0), 0.0f);
    EXPECT_EQ(info.last(), "30Hz 0 db");

    band->setValue(-2); // outside the snap range
    QApplication::sendEvent(band, &move);
    Pump();
    EXPECT_EQ(band->value(), -2);

    // Up and Right each raise the reverb by one, starting from 0.
    Key(eq->ReverbTrack(), Qt::Key_Up);
    Key(eq->ReverbTrack(), Qt::Key_Right);
    EXPECT_EQ(eq->ReverbTrack()->value(), 2);
    Key(eq->ReverbTrack(), Qt::Key_Down);
    EXPECT_EQ(eq->ReverbTrack()->value(), 1);
}

TEST_F(EqWindowTest, SwitchAndAutoGainButtons) {
    auto eq = Make();
    // Auto gain is on by default, so four effects are attached, auto gain among them.
    EXPECT_EQ(engine.TypesOn(5).size(), 4u);
    eq->OnOffButton()->click(); // off
    // Switching off detaches every effect except auto gain.
    EXPECT_EQ(engine.TypesOn(5), std::vector<int>{EQ_FX_AUTOGAIN});
    eq->Trackbar(1)->setValue(-15);
    eq->OnOffButton()->click(); // on again: every band is back
    // A band moved while the equalizer was off is applied when it is switched on again: position
    // -15 gives 5 dB.
    EXPECT_EQ(BandGain(0), 5.0f);
    eq->AutoButton()->click();
    EXPECT_FALSE(eq->Controller().EqAutoGain());
    // Turning auto gain off removes that effect and leaves three.
    EXPECT_EQ(engine.TypesOn(5).size(), 3u);
}

TEST_F(EqWindowTest, LevelMeterFollowsTheEngineWhileTheTimerRuns) {
    auto eq = Make();
    // The left level goes in the low 16 bits and the right level in the high 16.
    engine.Level = 20000 | 12000u << 16;
    eq->SetLevelTimerActive(true);
    // Hidden (mini mode hides it), the meters do not tick; shown, they do.
    EXPECT_FALSE(eq->LevelTimer().IsActive());
    eq->show();
    EXPECT_TRUE(eq->LevelTimer().IsActive());
    // Gives the level timer time to tick and copy the engine's level into the meters.
    Pump(120);
    EXPECT_EQ(eq->LevelLeftBar()->Level(), 20000);
    EXPECT_EQ(eq->LevelRightBar()->Level(), 12000);
    eq->SetLevelTimerActive(false);
    // ResetLevels drops both meters to 0.
    eq->ResetLevels();
    EXPECT_EQ(eq->LevelLeftBar()->Level(), 0);
    EXPECT_FALSE(eq->LevelTimer().IsActive());
    EXPECT_FALSE(TFrameClock::Shared().IsActive()) << "the meters were the clock's last subscriber";
    eq->SetLevelTimerActive(true);
    // Hiding pauses the timer even though it is still enabled, and showing the window resumes it.
    eq->hide();
    EXPECT_FALSE(eq->LevelTimer().IsActive());
    eq->show();
    EXPECT_TRUE(eq->LevelTimer().IsActive());
}

TEST_F(EqWindowTest, PresetDialogLoadsSavesAndDeletes) {
    auto eq = Make();
    // The gain is set first so the test can see that presets do not touch it.
    eq->GainTrack()->setValue(-6);
    eq->PresetClick();
    TFormPreset* dlg = eq->PresetWindow();
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->PresetList->count(), 12);

    dlg->PresetList->setCurrentRow(6); // Rock
    // PresetListClick loads the selected row into the window; row 6 is the store's index 6.
    dlg->PresetListClick();
    EXPECT_EQ(dlg->PresetName->text(), "Rock");
    // Trackbar(10) shows Rock's Bands[9], -11, so presets hold slider positions rather than band
    // values.
    EXPECT_EQ(eq->Trackbar(10)->value(), -11);
    EXPECT_EQ(eq->ReverbTrack()->value(), 4);
    EXPECT_EQ(BandGain(4), -2.0f);           // position 8: band value -8
    EXPECT_EQ(eq->GainTrack()->value(), -6); // presets leave the pre-amp alone

    dlg->PresetName->setText("mine");
    eq->Trackbar(1)->setValue(3);
    // The name "mine" is new, so saving appends it at index 12 with Trackbar(1)'s position as band
    // 0.
    dlg->bnSaveClick();
    ASSERT_EQ(dlg->PresetList->count(), 13);
    EXPECT_EQ(TEqPresets(TEqPresets::DefaultPath()).Load(12).Bands[0], 3);

    dlg->PresetList->setCurrentRow(0);
    // Deleting row 0 removes Flat, and the rows below shift up.
    dlg->BtnDeleteClick();
    EXPECT_EQ(dlg->PresetList->count(), 12);
    EXPECT_EQ(dlg->PresetList->item(0)->text(), "Classical");
    dlg->PresetList->setCurrentRow(-1);
    dlg->BtnDeleteClick(); // no selection: nothing
    EXPECT_EQ(dlg->PresetList->count(), 12);

    // Created once, shown again on later uses.
    dlg->hide();
    eq->PresetClick();
    EXPECT_EQ(eq->PresetWindow(), dlg);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(EqWindowTest, CloseQueryWritesTheSettingsAndFreesTheDialog) {
    auto eq = Make();
    eq->Trackbar(4)->setValue(7);
    eq->ReverbTrack()->setValue(12);
    eq->GainTrack()->setValue(3);
    eq->resize(520, 210);
    eq->PresetClick();
    // Closing is allowed; it saves the settings to config.ini and frees the preset dialog.
    EXPECT_TRUE(eq->FormCloseQuery());
    EXPECT_EQ(eq->PresetWindow(), nullptr);
    const TIniFile ini = ConfigIni();
    EXPECT_EQ(ini.ReadInteger("EQ", "Bar4", 0), 7);
    EXPECT_EQ(ini.ReadInteger("EQ", "Reverb", 0), 12);
    EXPECT_EQ(ini.ReadInteger("EQ", "Gain", 0), 3);
    // The width after the resize is what gets saved.
    EXPECT_EQ(ini.ReadInteger("EQGen", "Width", 0), 520);
    EXPECT_TRUE(ini.ReadBool("EQGen", "OnOff", false));
}

TEST_F(EqWindowTest, AnExistingPresetFileIsNeverOverwritten) {
    TEqPresets store(TEqPresets::DefaultPath());
    TEqPreset only;
    only.Name = "Only";
    // A file that already holds presets must survive the window's creation; only a missing file
    // gets the built-ins.
    store.Save(only);
    auto eq = Make();
    EXPECT_EQ(store.Names(), QStringList{"Only"});
}

TEST_F(EqWindowTest, ALanguageChangeRelabelsAllButTheBandNames) {
    auto eq = Make();
    QDir().mkpath(AppDir + "Lang");
    QFile f(AppDir + "Lang/test.lng");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The band tooltip and the band caption are given in the language file, but the test expects
    // both to keep their frequency names.
    f.write("[Language]\nName=Test\n[Constants]\nSEqReverb=Hall\n"
            "[Eq]\nTrackbar1.toolTip=Nope\nlbl1kh.text=Nope\nGainTrack.toolTip=Vor\n");
    f.close();
    TLanguages::instance().ScanFolder(AppDir + "Lang");
    // The language just scanned is the last one in the list.
    TLanguages::instance().SetCurrent(TLanguages::instance().Count() - 1);
    eq->ReverbTrack()->setValue(8);
    EXPECT_EQ(info.last(), "Hall 50%");
    EXPECT_EQ(eq->Trackbar(1)->toolTip(), "30Hz");
    EXPECT_EQ(eq->findChild<QLabel*>("lbl1kh")->text(), "1k");
    EXPECT_EQ(eq->GainTrack()->toolTip(), "Vor");
    TLanguages::instance().SetCurrent(0);
    // Switching back to language 0 restores the default tooltip.
    EXPECT_EQ(eq->ReverbTrack()->toolTip(), "Reverb");
}

// The meter paints its own background (so that a new level repaints only the meter) and
// keeps each drawn height's picture. It must look exactly like the progress bar it is drawn
// as: on every skin, after the skin changed under it (no picture of the old skin kept), and
// after its level went down (no chunk left over from the frame before).
TEST(LevelBarLook, SameAsAProgressBarOnEverySkin) {
    // Every built-in skin, then a transparent background with a gradient chunk, then no style
    // sheet, then the first skin again.
    std::vector<TSkin> skins;
    for (const QString& name : BuiltInSkinNames()) {
        TSkin skin;
        ASSERT_TRUE(FindSkin(name, QString(), &skin));
        skins.push_back(skin);
    }
    TSkin clear = skins.front();
    clear.name = "transparent meters";
    clear.extraStyleSheet = "QProgressBar { background: transparent; }"
                            "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, "
                            "y2:1, stop:0 #ff0000, stop:1 #0000ff); }";
    skins.push_back(clear);
    TSkin none; // the style's own look, without a style sheet
    none.name = "no style sheet";
    skins.push_back(none);
    skins.push_back(skins.front()); // and back: what the first skin drew is not reused

    QWidget window;
    window.resize(60, 120);
    auto* meter = new TLevelBar(&window);
    auto* plain = new QProgressBar(&window);
    plain->setOrientation(Qt::Vertical);
    // The plain bar copies the meter's range and hides its text so that the two should draw alike.
    plain->setRange(meter->minimum(), meter->maximum());
    plain->setTextVisible(false);
    meter->setGeometry(5, 10, 12, 100);
    plain->setGeometry(30, 10, 12, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Level units per pixel of height, plus one; the shown level may round down by less than this.
    const int onePixel = (meter->maximum() - meter->minimum()) / meter->height() + 1;
    for (const TSkin& skin : skins) {
        // A skin whose window colour is not valid gets no style sheet at all.
        window.setStyleSheet(skin.window.isValid() ? SkinStyleSheet(skin) : QString());
        for (int level : {30000, 9000, 0, 20000, 30001}) {
            meter->SetLevel(level);
            EXPECT_EQ(meter->Level(), level);
            EXPECT_LE(meter->ShownLevel(), level);
            EXPECT_GT(meter->ShownLevel(), level - onePixel);
            // The plain bar gets the meter's rounded level, so both should draw the same height.
            plain->setValue(meter->ShownLevel());
            Pump(30);
            const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
            ASSERT_FALSE(shot.isNull());
            const qreal dpr = shot.devicePixelRatio();
            const auto part = [&](const QWidget* w) {
                // Widget geometry is in logical pixels while the grab is in device pixels, so both
                // position and size are scaled by dpr.
                return shot.copy(QRect(w->geometry().topLeft() * dpr, w->size() * dpr));
            };
            EXPECT_EQ(part(meter), part(plain)) << skin.name.toStdString() << " at " << level;
        }
    }
}
