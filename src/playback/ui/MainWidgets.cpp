/*
 * Implements the main window's scrolling title box and its small visual display. The title box
 * draws its text once into a pixmap sized for the device pixel ratio. On its first motion step it
 * asks the window to render the area behind it into a second pixmap, and from then on it paints
 * opaquely, so each step redraws only the box. Anything that can change that backdrop drops the
 * copy and returns the box to transparent painting until the next step: its own move or resize,
 * its parent's resize, palette or style, and activation or enabling. The visual frame owns four
 * renderers sized to it and, on each paint, picks one by VisualMode, reading wave or FFT data from
 * the channel its callbacks supply.
 */
#include "MainWidgets.h"
#include "CircleScope.h"
#include "Engine.h"
#include "NowPlaying.h"
#include "Oscilloscope.h"
#include "Spectrogram.h"
#include "Spectrum.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>

TMarqueeBox::TMarqueeBox(QWidget* parent) : QWidget(parent) {
    setObjectName("Marquee");
    setMinimumSize(194, 13);
    // The box starts transparent so the window paints behind it; takeBackground turns opaque
    // painting on only once a copy of that background exists.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // What lies behind the box changes with its parent's size and look.
    if (parent) parent->installEventFilter(this);
}

void TMarqueeBox::SetText(const QString& text) {
    // For the same text, the cached pixmap and size stay and neither a repaint nor OnChanged
    // happens.
    if (text == text_) return;
    text_ = text;
    // Clearing both makes paintEvent and TextSize rebuild them for the new text on their next use.
    cache_ = QPixmap();
    textSize_ = QSize();
    setToolTip(text);
    update();
    if (OnChanged) OnChanged();
}

void TMarqueeBox::MoveText(QPoint at) {
    // The copy is taken lazily on the first step, and taken again when the pixel ratio has changed
    // since, so the copy always matches the pixels painted over it.
    if (background_.isNull() || background_.devicePixelRatio() != devicePixelRatioF())
        takeBackground();
    TextPosition = at;
    update();
}

void TMarqueeBox::takeBackground() {
    // The old copy goes first, so any early return below leaves the box transparent rather than
    // holding a stale background.
    forgetBackground();
    QWidget* w = window();
    // A translucent window has no background of its own to copy.
    if (!isVisible() || size().isEmpty() || w->testAttribute(Qt::WA_TranslucentBackground))
        return;
    // The shot is sized in device pixels: a 194x13 box at ratio 2 gives a 388x26 pixmap, which is
    // drawn back at 194x13 logical size.
    const qreal dpr = devicePixelRatioF();
    QPixmap shot(size() * dpr);
    shot.setDevicePixelRatio(dpr);
    shot.fill(Qt::transparent);
    // The window paints the box's rectangle as it does on screen, the box itself drawing
    // nothing (it is not opaque yet, so the window paints what lies behind it).
    takingBackground_ = true;
    // The source region is the box's rectangle in window coordinates, and the zero target offset
    // puts that area at the shot's origin; while takingBackground_ is set, the box's own
    // paintEvent returns at once, so neither an old copy nor the text enters the shot.
    w->render(&shot, QPoint(), QRegion(QRect(mapTo(w, QPoint(0, 0)), size())),
              QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Cleared before the copy is kept, so later paints draw normally again.
    takingBackground_ = false;
    background_ = shot;
    // Opaque only now: Qt stops painting the window beneath the box, which is why paintEvent must
    // draw background_ first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TMarqueeBox::forgetBackground() {
    // With no copy held there is nothing to undo, and the repaint is skipped.
    if (background_.isNull()) return;
    background_ = QPixmap();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update(); // the window paints behind the box again
}

void TMarqueeBox::resizeEvent(QResizeEvent*) {
    // The old copy has the old size, and a new width can change whether the text fits.
    forgetBackground();
    if (OnChanged) OnChanged();
}

void TMarqueeBox::moveEvent(QMoveEvent*) {
    // At a new place the copy would show the wrong part of the window.
    forgetBackground();
}

void TMarqueeBox::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // Font, palette and style change the text's look and size as well as what the window
        // paints behind it, so the text pixmap, its measured size and the background copy all go.
        cache_ = QPixmap();
        textSize_ = QSize();
        forgetBackground();
        update();
        if (OnChanged) OnChanged();
        break;
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
        // These can change how the window paints behind the box, so only the background copy is
        // dropped; the text pixmap is kept.
        forgetBackground();
        break;
    default:
        break;
    }
    // Every event reaches QWidget's handler whatever was done above.
    QWidget::changeEvent(e);
}

bool TMarqueeBox::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent watched since the constructor matters; the base filter's result is returned,
    // so this filter never stops an event itself.
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            forgetBackground();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize TMarqueeBox::TextSize() const {
    // Asked on every step of the motion: shaping the text each time cost more than drawing.
    if (!textSize_.isValid()) {
        // The width is the advance of the whole string in the current font, and the height is the
        // font's line height.
        const QFontMetrics fm(font());
        textSize_ = {fm.horizontalAdvance(text_), fm.height()};
    }
    return textSize_;
}

void TMarqueeBox::paintEvent(QPaintEvent*) {
    if (takingBackground_) return;
    QPainter p(this);
    // With a copy, the box first covers its whole rect with it, because as an opaque widget
    // nothing was painted beneath it.
    if (!background_.isNull()) p.drawPixmap(rect(), background_);
    const QSize size = TextSize();
    // Empty text measures zero wide, so only the background is painted.
    if (size.isEmpty()) return;
    if (cache_.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // The pixmap is built in device pixels like the backdrop, and the transparent fill lets
        // the backdrop show around the glyphs.
        cache_ = QPixmap(size * dpr);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter t(&cache_);
        t.setFont(font());
        t.setPen(palette().color(QPalette::WindowText));
        t.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text_);
    }
    // While scrolling, the text can be wider than the box or sit at a negative x; the clip keeps
    // it inside.
    p.setClipRect(rect());
    p.drawPixmap(TextPosition, cache_);
}

void TMarqueeBox::mousePressEvent(QMouseEvent*) {
    if (OnClick) OnClick();
}

void TMarqueeBox::enterEvent(QEnterEvent*) {
    if (OnHover) OnHover();
}

TVisualFrame::TVisualFrame(QWidget* parent) : QWidget(parent) {
    setObjectName("PaintFrame");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The widget has no real size yet in the constructor; max(1, …) keeps each renderer from
    // starting at zero size, and resizeEvent gives them the real size later.
    const int w = std::max(1, width()), h = std::max(1, height());
    circle_ = std::make_unique<TCircleScope>(w, h);
    // ScopeOff follows the height and is set again on every resize.
    circle_->ScopeOff = h;
    circle_->DrawRes = 2;
    circle_->ScopeRad = 22;
    scope_ = std::make_unique<TOscilloscope>(w, h);
    scope_->ScopeOff = h;
    scope_->DrawRes = 2;
    spectrum_ = std::make_unique<TSpectrum>(w, h);
    spectrum_->ColWidth = 1;
    spectrum_->ShowPeak = true;
    spectrogram_ = std::make_unique<TSpectrogram>(w, h);
}

TVisualFrame::~TVisualFrame() = default;

void TVisualFrame::resizeEvent(QResizeEvent*) {
    circle_->SetResize(width(), height());
    circle_->ScopeOff = height();
    scope_->SetResize(width(), height());
    scope_->ScopeOff = height();
    spectrum_->SetResize(width(), height());
    spectrogram_->SetResize(width(), height());
}

void TVisualFrame::NextMode() {
    // Any mode at or above 3, including an out-of-range value, wraps to 0.
    VisualMode = VisualMode >= 3 ? 0 : VisualMode + 1;
    if (VisualMode == 3) spectrogram_->Reset();
    update();
}

void TVisualFrame::ResetSpectrogram() {
    spectrogram_->Reset();
}

void TVisualFrame::mousePressEvent(QMouseEvent*) {
    NextMode();
}

void TVisualFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Either callback may be unset: no Channel callback means channel 0, and no Active callback
    // means inactive.
    const uint32_t channel = Channel ? Channel() : 0;
    const bool active = Active && Active();
    // Without an active channel, every mode except the oscilloscope (1) shows a flat IdleColor;
    // mode 1 still draws, from zeroed data.
    if (!active && VisualMode != 1) {
        p.fillRect(rect(), IdleColor);
        return;
    }
    if (VisualMode <= 1) {
        TWaveData wave;
        // Zeroed first, so with no channel the renderers draw from zeros instead of uninitialised
        // memory.
        std::memset(wave, 0, sizeof wave);
        if (channel) OrvChannelGetData(channel, wave, 2112);
        if (VisualMode == 0)
            circle_->Draw(&p, wave, width() / 2, height() / 2);
        else
            scope_->Draw(&p, wave, 0, height() / 2);
    } else {
        TFFTData fft;
        std::memset(fft, 0, sizeof fft);
        if (channel) OrvChannelGetData(channel, fft, ORV_DATA_FFT2048 | ORV_DATA_FFT_REMOVEDC);
        // Mode 2 draws spectrum bars; any mode above 2 takes the spectrogram, which is told
        // whether the player is paused.
        if (VisualMode == 2)
            spectrum_->Draw(&p, fft, 0, 0);
        else
            spectrogram_->Draw(&p, fft, 0, 0, Paused && Paused());
    }
}

void TVisualFrame::SetRendererColors(uint32_t bars, uint32_t tops, uint32_t circle, uint32_t scope) {
    spectrum_->PenColor = bars;
    spectrum_->PeakColor = tops;
    circle_->PenColor = circle;
    scope_->PenColor = scope;
    update();
}

void TVisualFrame::SetDrawType(int mode) {
    spectrum_->DrawType = mode;
    circle_->DrawType = mode;
    scope_->DrawType = mode;
    spectrogram_->DrawType = mode;
    update();
}

void TVisualFrame::SetBackColor(uint32_t colour) {
    // Colours arrive as 0x00BBGGRR with red in the low byte; for example, 0x00402010 gives red
    // 0x10, green 0x20 and blue 0x40.
    IdleColor = QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
    spectrum_->BkgColor = colour;
    circle_->BkgColor = colour;
    scope_->BkgColor = colour;
    // The spectrogram's palette is rebuilt only when the colour actually changes.
    if (spectrogram_->BkgColor != colour) {
        spectrogram_->BkgColor = colour;
        spectrogram_->UpdatePalette();
    }
    update();
}
