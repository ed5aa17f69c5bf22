// The now-playing panel: marquee, time label, progress and seeking, the bars.
#include "Engine.h"
#include "MainWidgets.h"
#include "PlaybackTexts.h"
#include "TMain.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <cmath>

void TMain::ShowMarqueeMessage(const QString& text) {
    marqueeText_ = text;
    marqueePass_ = true;
    Marquee->SetText(text);
    UpdateMarqueeMotion();
}

// The label holds HTML from TimeLabelHtml; parsing it in a QTextDocument gives the visible digits
// without the tags.
QString TMain::TimeLabelText() const {
    QTextDocument doc;
    doc.setHtml(lbl_songTime->text());
    return doc.toPlainText();
}

void TMain::SetTimeLabelColor(const QColor& color) {
    lbl_songTime->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
}

void TMain::UpdateTimeLabel() {
    // The label lays out its HTML again on every change: only when the text is new.
    const QString html =
        TimeLabelHtml(currentSongPos, currentSongLenght, Settings.SongTimeInversed, SongTimeVisible);
    if (html != lbl_songTime->text()) {
        lbl_songTime->setText(html);
        // Listeners hear of the label only when its text really changed, not on every call.
        emit TimeLabelChanged();
    }
}

// Does nothing unless the player is active. With the inverted display it shows the time left: a
// length of 200 s at 12.6 s gives lround(187.4) = 187.
void TMain::SetDisplayedPosition(double seconds) {
    if (!Player.IsActive()) return;
    currentSongPos =
        int(std::lround(Settings.SongTimeInversed ? currentSongLenght - seconds : seconds));
    UpdateTimeLabel();
}

void TMain::UpdateTrackPosition() {
    if (Player.IsActive()) {
        if (const auto pos = Player.PositionBytes()) {
            ProgressBar1->SetPosition64(int64_t(*pos));
            SetDisplayedPosition(Player.Bytes2Seconds(*pos));
        }
    }
    // While paused the digits blink.
    SongTimeVisible = !(SongTimeVisible && Player.IsPaused());
    // SongTimeVisible stays true while playing; while paused it flips on each call (true, false,
    // true), so the digits alternate.
    UpdateTimeLabel();
}

// Shows a position the bar was given directly. A negative value counts as 0, and with no channel
// and no video the digits show 0. Inverted, a maximum worth 240 s at 60 s shows 180.
void TMain::UpdateProgressBar(int64_t myPosition) {
    ProgressBar1->SetPosition64(myPosition);
    double seconds = 0;
    if (Player.Channel() || Player.DsPackOn()) {
        seconds = Player.Bytes2Seconds(uint64_t(std::max<int64_t>(0, myPosition)));
        if (Settings.SongTimeInversed)
            seconds = Player.Bytes2Seconds(uint64_t(ProgressBar1->Maximum64())) - seconds;
    }
    currentSongPos = int(std::lround(seconds));
    UpdateTimeLabel();
}

// The bar's timer stops before the player notes where the seek began; seekFinished starts it again
// only after SeekTo.
void TMain::seekStarted() {
    TrackBarTimer->stop();
    Player.BeginSeek();
}

void TMain::seekFinished() {
    // A negative bar position is sent as 0 rather than wrapping round in the unsigned cast.
    Player.SeekTo(uint64_t(std::max<int64_t>(0, ProgressBar1->Position64())));
    TrackBarTimer->start();
}

// The player and the settings get the raw position first. For 7, 7 is applied, then the snap's
// second call applies 0 and shows its text; 11 stays as it is.
void TMain::balanceChanged(int position) {
    Player.SetBalance(position);
    Settings.Balance = position;
    if (position != 0 && position >= -10 && position <= 10) {
        Balance->setValue(0); // snaps to the centre; the handler runs again
        return;
    }
    lbInfoGen->setText(BalanceText(position));
}

// A disabled range only greys the bar and keeps its old range and value. Signals stay blocked
// while the range and value change.
void TMain::InitSampleRate(const TSampleRateRange& r) {
    tbSamplerate->setEnabled(r.enabled);
    if (!r.enabled) return;
    const QSignalBlocker block(tbSamplerate);
    tbSamplerate->setRange(r.minimum, r.maximum);
    tbSamplerate->setTickInterval(r.tick);
    tbSamplerate->setSingleStep(r.tick);
    tbSamplerate->setValue(r.position);
}

void TMain::SetSamplerate() {
    lbInfoGen->setText(SampleRateText(tbSamplerate->value()));
    Player.SetSampleRate(tbSamplerate->value());
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
    if (!btnPlay) // still being built
        return TSkinnedForm::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // The bars' keys: vertical bars go down with Right and up with Left, horizontal ones
        // down with Down and up with Up, one line at a time; the key is used up.
        auto* bar = qobject_cast<QSlider*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (bar && (bar == volumeTrackBar || bar == Balance || bar == TbTempo || bar == PitchBar ||
                    bar == tbSamplerate)) {
            const bool vertical = bar->orientation() == Qt::Vertical;
            const int down = vertical ? Qt::Key_Right : Qt::Key_Down;
            const int up = vertical ? Qt::Key_Left : Qt::Key_Up;
            if (key == down || key == up) {
                // The step is the bar's own single step: a horizontal bar at 44100 with step 100
                // goes to 44200 on Up.
                bar->setValue(bar->value() + (key == up ? 1 : -1) * bar->singleStep());
                if (bar == tbSamplerate) SetSamplerate();
                return true;
            }
        }
    }
    if (watched == btnPlay->parentWidget() && event->type() == QEvent::Resize)
        placeTransportButtons();
    if (watched == lbl_songTime && event->type() == QEvent::MouseButtonPress) {
        // A click switches between elapsed and remaining time and widens the label from 184 to 190
        // pixels for the inverted form; the click goes no further.
        Settings.SongTimeInversed = !Settings.SongTimeInversed;
        lbl_songTime->setFixedWidth(Settings.SongTimeInversed ? 190 : 184);
        UpdateTimeLabel();
        return true;
    }
    return TSkinnedForm::eventFilter(watched, event);
}
