#pragma once
// A level meter drawn like a progress bar. Its level changes thirty times a second while
// sound plays: setting it only schedules a repaint, and only when the bar's drawn height
// changes (a progress bar's own setValue paints and flushes to the display at once, and
// builds its text and style options on each call).

#include <QProgressBar>

class TLevelBar : public QProgressBar {
public:
    explicit TLevelBar(QWidget* parent);
    void SetLevel(int level);
    int Level() const { return level_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int DrawnHeight(int level) const;
    int level_ = 0;
};
