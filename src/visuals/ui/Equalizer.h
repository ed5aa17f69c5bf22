#pragma once
// The equalizer window: ten band sliders under the response curve, pre-amp gain with its dB
// scale, reverb, the on/off switch, auto-gain, the preset button and the stereo level meter.
// The maths and the engine calls live in TEqController; this class holds the controls.
//
// Other windows use: InitEq and SetDSP_Auto after each new stream; SetLevelTimerActive and
// ResetLevels around playback; FormCloseQuery at exit; OnInfoText receives the readouts for
// the main window's information label.

#include "EqController.h"
#include "TFrameClock.h"
#include "TickSlider.h"
#include "WindowSnapper.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class TLevelBar;
class QPushButton;
class QFrame;
class TFormPreset;
class TEqGraph;
class TVerticalLabel;

class TEq : public QWidget {
    Q_OBJECT
public:
    // effects must outlive the window.
    explicit TEq(TEqEffects& effects, QWidget* parent = nullptr);
    ~TEq() override;

    void InitEq();
    void SetDSP_Auto();
    // The main window starts the meter while an engine stream plays and stops it otherwise.
    void SetLevelTimerActive(bool active);
    void ResetLevels(); // both meters to 0 (stop, and before a new stream opens)
    // At program exit: frees the preset dialog and writes the settings; always allows closing.
    bool FormCloseQuery();
    void RepaintCurve();
    // The skin's colours for the curve panel: its background and the curve.
    void SetCurveColors(const QColor& back, const QColor& line);
    QColor CurveBackColor() const;
    QColor CurveColor() const;
    // Texts of the current language (captions and hints of the bands stay as they are), and
    // the reverb label placed again for its new length.
    void ApplyLanguage();

    // Trackbar1 ... Trackbar10 for n = 1 ... 10.
    TTickSlider* Trackbar(int n) const { return bands_[size_t(n - 1)]; }
    TTickSlider* GainTrack() const { return gainTrack_; }
    QSlider* ReverbTrack() const { return reverbTrack_; }
    const TEqController& Controller() const { return eq_; }
    TLevelBar* LevelLeftBar() const { return lvlLeft_; }
    TLevelBar* LevelRightBar() const { return lvlRight_; }
    const TFrameSubscription& LevelTimer() const { return levelTimer_; }
    TFormPreset* PresetWindow() const;
    QPushButton* OnOffButton() const { return eqOnOffBut_; }
    QPushButton* AutoButton() const { return autoBut_; }
    QPushButton* PresetButton() const { return preset_; }

    std::function<void(const QString&)> OnInfoText;

public slots:
    void PresetClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TrackbarChange();
    void ReverbTrackChange();
    void ShowBandReadout(QSlider* slider);
    void ShowReverbReadout();
    void LevelTimerTimer();
    void EqOnOffbutSliderChange(bool on);
    void AutobutClick();
    void LayoutBands();
    void LoadSettings();
    void SaveSettings();
    void SetInfo(const QString& text);

    TEqController eq_;
    QPointer<TFormPreset> EqPresetsWnd;
    bool WindowIsFirstShown = true;

    QLabel* dragger_ = nullptr;
    QPushButton* eqHide_ = nullptr;
    QFrame* indicator_ = nullptr;
    TEqGraph* graph_ = nullptr;
    std::array<TTickSlider*, EqBandCount> bands_{};
    std::array<QLabel*, EqBandCount> captions_{};
    TTickSlider* gainTrack_ = nullptr;
    QLabel* gainLabel_ = nullptr;
    QSlider* reverbTrack_ = nullptr;
    TVerticalLabel* lblReverb_ = nullptr;
    QPushButton* eqOnOffBut_ = nullptr;
    QPushButton* autoBut_ = nullptr;
    QPushButton* preset_ = nullptr;
    TLevelBar* lvlLeft_ = nullptr;
    TLevelBar* lvlRight_ = nullptr;
    QWidget* resizer_ = nullptr;
    TSnapDrag snapDrag_;
    TFrameSubscription levelTimer_{[this] { LevelTimerTimer(); }}; // the meters' frames
    bool levelsWanted_ = false; // something plays: the meters move while they can be seen
    void SyncLevelTimer();
};
