#include "LevelBar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

TLevelBar::TLevelBar(QWidget* parent) : QProgressBar(parent) {
    setOrientation(Qt::Vertical);
    setRange(0, 32768);
    setValue(0);
    setTextVisible(false);
}

int TLevelBar::DrawnHeight(int level) const {
    const int span = maximum() - minimum();
    if (span <= 0) return 0;
    return int(qint64(level - minimum()) * height() / span);
}

void TLevelBar::SetLevel(int level) {
    level = std::clamp(level, minimum(), maximum());
    if (level == level_) return;
    const bool redraw = DrawnHeight(level) != DrawnHeight(level_);
    level_ = level;
    if (redraw) update();
}

void TLevelBar::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.progress = level_;
    painter.drawControl(QStyle::CE_ProgressBar, option);
}
