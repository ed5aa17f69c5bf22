#pragma once
// A slider that draws the track-bar decorations over itself: zero marks, a dB scale, the
// volume wedge or the balance shape. The formulas count ticks from the groove's top (vertical)
// or left (horizontal), so vertical bars that carry marks have their minimum at the top
// (inverted appearance), as the band and gain sliders do.

#include "PaintTickBar.h"

#include <QSlider>

class TTickSlider : public QSlider {
    Q_OBJECT
public:
    enum TDecoration {
        NoDecoration = 0,
        MiddleTick = 1,
        DbScale = 2,
        VolumeWedge = 4,
        VolumeWedgeFramed = 8,
        BalanceShape = 16,
    };

    explicit TTickSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    int Decorations = NoDecoration;
    int ProgressOrigin = 0;
    // Pixels beside the groove kept free for the dB scale (right of a vertical bar, below a
    // horizontal one); the slider itself lives in the rest.
    int ScaleSpace = 0;
    // A left click on the groove puts the thumb under the mouse, and holding the button drags
    // it from there, instead of stepping one page towards the click.
    bool JumpToClick = false;

    // The bar as the decorations see it (groove, thumb, range, ticks) in widget coordinates.
    TTickBarInfo BarInfo() const;
    // The skin colours, taken from the palette.
    TSkinColors SkinColors() const;
    // The value whose thumb centre lies at this point (only the bar's own axis counts).
    int ValueAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void initStyleOption(QStyleOptionSlider* option) const override;
    void mousePressEvent(QMouseEvent* event) override;
};
