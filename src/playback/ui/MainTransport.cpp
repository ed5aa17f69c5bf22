// The main window as the transport's view: its signals move the widgets.
#include "MainWidgets.h"
#include "MediaControlNotifier.h"
#include "PlaybackTexts.h"
#include "SkinIcons.h"
#include "TMain.h"

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

void TMain::connectTransport() {
    connect(&Player, &TTransport::MarqueeMessage, this, &TMain::ShowMarqueeMessage);
    connect(&Player, &TTransport::FormatText, lblInfos, &QLabel::setText);
    connect(&Player, &TTransport::PositionRange, this, &TMain::resetProgress);
    // A newly opened entry starts the digits at 0 of its length and ends any blink left from a
    // pause.
    connect(&Player, &TTransport::TrackOpened, this, [this](int length) {
        currentSongPos = 0;
        currentSongLenght = length;
        SongTimeVisible = true;
        UpdateTimeLabel();
    });
    connect(&Player, &TTransport::SampleRateRangeChanged, this,
            [this](const TSampleRateRange& r) {
                // InitSampleRate sets the bar with its signals blocked, so the text for the new
                // value is set here.
                InitSampleRate(r);
                lbInfoGen->setText(SampleRateText(tbSamplerate->value()));
            });
    // Each start restarts the position timer, which Stopped and seekStarted stop.
    connect(&Player, &TTransport::Started, this, [this] {
        TrackBarTimer->start();
        UpdateDisplayAnimation();
        UpdateMarqueeMotion();
    });
    connect(&Player, &TTransport::Paused, this, [this] { UpdateDisplayAnimation(); });
    // Resuming leaves the digits visible whatever phase the blink was in.
    connect(&Player, &TTransport::Resumed, this, [this] {
        SongTimeVisible = true;
        UpdateTimeLabel();
        UpdateDisplayAnimation();
    });
    connect(&Player, &TTransport::Stopped, this, [this] {
        // Nothing moves any more: the position and the display stop with the sound.
        TrackBarTimer->stop();
        SongTimeVisible = true;
        currentSongPos = 0;
        currentSongLenght = 0;
        UpdateTimeLabel();
        PaintFrame->ResetSpectrogram();
        UpdateDisplayAnimation();
        UpdateMarqueeMotion();
    });
    // The volume is stored in the settings even when the bar already shows it; the hint and info
    // text are refreshed either way.
    connect(&Player, &TTransport::VolumeChanged, this, [this](int v) {
        Settings.Volume = v;
        if (volumeTrackBar->value() != v) volumeTrackBar->setValue(v);
        UpdateVolumeHint();
    });
    connect(&Player, &TTransport::MuteChanged, this, [this](bool muted) {
        Settings.Mute = muted;
        btnMute->setChecked(muted);
        SkinIcons::Set(btnMute, muted ? "Mute" : "UnMute");
        // The volume bar cannot be moved while muted.
        volumeTrackBar->setEnabled(!muted);
    });
    connect(&Player, &TTransport::RepeatChanged, this, [this](bool on) {
        Settings.Repeat = on;
        btnRepeat->setChecked(on);
    });
    connect(&Player, &TTransport::ShuffleChanged, this, [this](bool on) {
        Settings.Random = on;
        btnShuffle->setChecked(on);
    });
    // The media codes from the transport go straight to the desktop's media-controls notifier.
    connect(&Player, &TTransport::MediaCode, this, &TMain::SendInteger);
}

void TMain::SendInteger(const QString& myValue) {
    TMediaControlNotifier::instance().Send(myValue);
}

void TMain::UpdateVolumeHint() {
    const QString text = VolumeHintText(volumeTrackBar->value());
    volumeTrackBar->setToolTip(text);
    lbInfoGen->setText(text);
}

// A negative maximum becomes 0; the position always goes back to 0, and the bar is disabled when
// nothing plays.
void TMain::resetProgress(bool enabled, int64_t maximum) {
    ProgressBar1->SetRange64(0, std::max<int64_t>(0, maximum));
    ProgressBar1->SetPosition64(0);
    ProgressBar1->setEnabled(enabled);
}
