// The shared track bar under the mouse and the keyboard: a click on the groove jumps there
// when the bar asks for it, a held button drags on from the jump, the keys still step.
#include "TickSlider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint at) {
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The point at this fraction of the way the thumb's centre travels along the groove,
// counted from its left or top end, on the groove's middle line.
QPoint AlongGroove(const TTickSlider& s, double fraction) {
    const TTickBarInfo b = s.BarInfo();
    const QRect g = b.Channel;
    if (s.orientation() == Qt::Vertical)
        return {g.center().x(),
                g.top() + b.ThumbLength / 2 + int(fraction * (g.height() - b.ThumbLength))};
    return {g.left() + b.ThumbLength / 2 + int(fraction * (g.width() - b.ThumbLength)),
            g.center().y()};
}

struct TBar {
    Qt::Orientation Orientation;
    bool Inverted;
    // What a click at 3/4 of the groove (from the left or top) gives on 0..100.
    int AtThreeQuarters;
};

std::unique_ptr<TTickSlider> MakeBar(const TBar& b) {
    auto s = std::make_unique<TTickSlider>(b.Orientation);
    s->setRange(0, 100);
    s->setPageStep(1);
    s->setValue(50);
    s->setInvertedAppearance(b.Inverted);
    s->resize(b.Orientation == Qt::Vertical ? QSize(24, 220) : QSize(220, 24));
    s->JumpToClick = true;
    s->show();
    return s;
}

const TBar Bars[] = {
    {Qt::Horizontal, false, 75},
    {Qt::Vertical, true, 75},  // minimum at the top, as the tempo and band bars
    {Qt::Vertical, false, 25}, // minimum at the bottom
};
} // namespace

TEST(TickSlider, AClickOnTheGrooveJumpsToTheClickedPlace) {
    for (const TBar& b : Bars) {
        SCOPED_TRACE(testing::Message() << "vertical " << (b.Orientation == Qt::Vertical)
                                        << " inverted " << b.Inverted);
        auto s = MakeBar(b);
        int triggered = 0;
        QObject::connect(s.get(), &QSlider::actionTriggered, [&] { ++triggered; });
        Click(s.get(), AlongGroove(*s, 0.75));
        EXPECT_NEAR(s->value(), b.AtThreeQuarters, 1);
        EXPECT_GT(triggered, 0); // handlers that follow the bar's actions hear of it
        // The ends of the groove reach the ends of the range.
        Click(s.get(), AlongGroove(*s, 0.0));
        EXPECT_EQ(s->value(), b.AtThreeQuarters > 50 ? 0 : 100);
        Click(s.get(), AlongGroove(*s, 1.0));
        EXPECT_EQ(s->value(), b.AtThreeQuarters > 50 ? 100 : 0);
    }
}

TEST(TickSlider, WithoutTheJumpAClickStepsOnePage) {
    auto s = MakeBar(Bars[0]);
    s->JumpToClick = false;
    Click(s.get(), AlongGroove(*s, 0.9));
    EXPECT_EQ(s->value(), 51);
}

TEST(TickSlider, HoldingTheButtonAfterTheJumpDragsOn) {
    for (const TBar& b : Bars) {
        SCOPED_TRACE(testing::Message() << "vertical " << (b.Orientation == Qt::Vertical)
                                        << " inverted " << b.Inverted);
        auto s = MakeBar(b);
        int presses = 0, releases = 0;
        QObject::connect(s.get(), &QSlider::sliderPressed, [&] { ++presses; });
        QObject::connect(s.get(), &QSlider::sliderReleased, [&] { ++releases; });
        Mouse(s.get(), QEvent::MouseButtonPress, AlongGroove(*s, 0.75), Qt::LeftButton);
        EXPECT_EQ(presses, 1);
        EXPECT_TRUE(s->isSliderDown());
        Mouse(s.get(), QEvent::MouseMove, AlongGroove(*s, 0.25), Qt::LeftButton);
        EXPECT_NEAR(s->value(), 100 - b.AtThreeQuarters, 1);
        Mouse(s.get(), QEvent::MouseButtonRelease, AlongGroove(*s, 0.25), Qt::NoButton);
        EXPECT_EQ(releases, 1);
        EXPECT_FALSE(s->isSliderDown());
        // A press on the thumb itself drags it without a jump first.
        const int before = s->value();
        const QRect thumb = s->BarInfo().Thumb;
        Mouse(s.get(), QEvent::MouseButtonPress, thumb.center(), Qt::LeftButton);
        EXPECT_EQ(s->value(), before);
        Mouse(s.get(), QEvent::MouseMove, AlongGroove(*s, 0.5), Qt::LeftButton);
        Mouse(s.get(), QEvent::MouseButtonRelease, AlongGroove(*s, 0.5), Qt::NoButton);
        EXPECT_NEAR(s->value(), 50, 1);
    }
}

TEST(TickSlider, KeysStillStepOneLine) {
    auto s = MakeBar(Bars[0]);
    s->setSingleStep(2);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(s.get(), &up);
    EXPECT_EQ(s->value(), 52);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(s.get(), &down);
    QApplication::sendEvent(s.get(), &down);
    EXPECT_EQ(s->value(), 48);
}
