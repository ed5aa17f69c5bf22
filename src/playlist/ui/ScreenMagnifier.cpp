#include "ScreenMagnifier.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {
constexpr QSize LensSize(260, 170);
constexpr int Gap = 12; // between the read area and the lens

int clampInto(int start, int length, int lo, int hi) {
    return std::max(lo, std::min(start, hi - length + 1));
}
} // namespace

TLensGeometry LensGeometry(QPoint pointer, const QRect& screen, QSize lensSize, int zoom) {
    zoom = std::max(1, zoom);
    const QSize sourceSize(std::min(screen.width(), lensSize.width() / zoom),
                           std::min(screen.height(), lensSize.height() / zoom));
    QRect source(QPoint(pointer.x() - sourceSize.width() / 2, pointer.y() - sourceSize.height() / 2),
                 sourceSize);
    source.moveLeft(clampInto(source.left(), source.width(), screen.left(), screen.right()));
    source.moveTop(clampInto(source.top(), source.height(), screen.top(), screen.bottom()));

    QRect lens(QPoint(source.right() + 1 + Gap, source.bottom() + 1 + Gap), lensSize);
    if (lens.right() > screen.right()) lens.moveRight(source.left() - 1 - Gap);
    if (lens.bottom() > screen.bottom()) lens.moveBottom(source.top() - 1 - Gap);
    lens.moveLeft(clampInto(lens.left(), lens.width(), screen.left(), screen.right()));
    lens.moveTop(clampInto(lens.top(), lens.height(), screen.top(), screen.bottom()));
    return {source, lens};
}

TScreenMagnifier::TScreenMagnifier(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
    setObjectName("ScreenMagnifier");
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(LensSize);
    frameTimer_ = new QTimer(this);
    frameTimer_->setInterval(FrameMs);
    connect(frameTimer_, &QTimer::timeout, this, [this] { follow(); });
}

void TScreenMagnifier::SetActive(bool on) {
    if (on == IsActive()) return;
    if (!on) {
        hide();
        return;
    }
    follow();
    if (picture_.isNull()) {
        emit Unavailable();
        return;
    }
    show();
    frameTimer_->start();
}

void TScreenMagnifier::hideEvent(QHideEvent* event) {
    frameTimer_->stop();
    picture_ = QPixmap();
    QWidget::hideEvent(event);
}

void TScreenMagnifier::follow() {
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const TLensGeometry g = LensGeometry(pointer, area, LensSize, Zoom);
    const QPixmap grabbed = screen->grabWindow(0, g.source.x() - area.x(),
                                               g.source.y() - area.y(), g.source.width(),
                                               g.source.height());
    if (grabbed.isNull()) {
        if (isVisible()) {
            hide();
            emit Unavailable();
        }
        return;
    }
    picture_ = grabbed;
    if (geometry() != g.lens) setGeometry(g.lens);
    update();
}

void TScreenMagnifier::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        // Whole screen pixels, each drawn as a square: smoothing would blur what the lens is for.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawPixmap(rect(), picture_);
    }
    p.setPen(QPen(palette().highlight().color(), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}
