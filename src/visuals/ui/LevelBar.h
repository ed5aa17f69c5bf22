#pragma once
// A level meter drawn like a progress bar. Its level changes thirty times a second while
// sound plays: setting it only schedules a repaint, and only when the bar's drawn height
// changes (a progress bar's own setValue paints and flushes to the display at once, and
// builds its text and style options on each call). The bar fills its own background, so a
// new level repaints the bar alone and not the window behind it, and each drawn height is
// painted by the style once and then copied.

#include <QHash>
#include <QPixmap>
#include <QProgressBar>

class TLevelBar : public QProgressBar {
public:
    explicit TLevelBar(QWidget* parent);
    void SetLevel(int level);
    int Level() const { return level_; }
    // The level the picture shows: the lowest with the same drawn height as Level().
    int ShownLevel() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int DrawnHeight(int level) const;
    int LevelOfHeight(int drawnHeight) const;
    void paintBar(QPainter& painter, int drawnHeight) const;
    // Opaque only while the background it fills with covers what lies behind.
    void syncOpaque();
    int level_ = 0;
    QHash<int, QPixmap> frames_; // by drawn height; emptied when the look or the size changes
};
