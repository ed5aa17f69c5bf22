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
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TMarqueeBox::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    cache_ = QPixmap();
    textSize_ = QSize();
    setToolTip(text);
    update();
    if (OnChanged) OnChanged();
}

void TMarqueeBox::resizeEvent(QResizeEvent*) {
    if (OnChanged) OnChanged();
}

void TMarqueeBox::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange ||
        e->type() == QEvent::StyleChange) {
        cache_ = QPixmap();
        textSize_ = QSize();
        update();
        if (OnChanged) OnChanged();
    }
    QWidget::changeEvent(e);
}

QSize TMarqueeBox::TextSize() const {
    // Asked on every step of the motion: shaping the text each time cost more than drawing.
    if (!textSize_.isValid()) {
        const QFontMetrics fm(font());
        textSize_ = {fm.horizontalAdvance(text_), fm.height()};
    }
    return textSize_;
}

void TMarqueeBox::paintEvent(QPaintEvent*) {
    const QSize size = TextSize();
    if (size.isEmpty()) return;
    if (cache_.isNull()) {
        const qreal dpr = devicePixelRatioF();
        cache_ = QPixmap(size * dpr);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter t(&cache_);
        t.setFont(font());
        t.setPen(palette().color(QPalette::WindowText));
        t.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, text_);
    }
    QPainter p(this);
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
    const int w = std::max(1, width()), h = std::max(1, height());
    circle_ = std::make_unique<TCircleScope>(w, h);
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
    const uint32_t channel = Channel ? Channel() : 0;
    const bool active = Active && Active();
    if (!active && VisualMode != 1) {
        p.fillRect(rect(), IdleColor);
        return;
    }
    if (VisualMode <= 1) {
        TWaveData wave;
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
    IdleColor = QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
    spectrum_->BkgColor = colour;
    circle_->BkgColor = colour;
    scope_->BkgColor = colour;
    if (spectrogram_->BkgColor != colour) {
        spectrogram_->BkgColor = colour;
        spectrogram_->UpdatePalette();
    }
    update();
}
