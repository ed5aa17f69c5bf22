/*
 * Lays bands out in one vertical layout inside a scroll area: each band is a checkable caption
 * button above its hidden contents, kept in bands_ at the index addItem returns. A caption click
 * opens or closes its band through setExpanded, or, for a band that does not open, just unchecks
 * itself; both then emit captionClicked. setExpanded alone changes visibility, and it emits
 * expandedChanged only on real changes.
 */
#include "BandPanel.h"

#include <QToolButton>
#include <QVBoxLayout>

TBandPanel::TBandPanel(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName("BandColumn");
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(1);
    // Keeps the bands packed at the top; addItem inserts above it.
    column_->addStretch(1);
    setWidget(inner);
}

int TBandPanel::addItem(QWidget* contents, const QString& caption) {
    auto* button = new QToolButton;
    button->setObjectName("BandCaption");
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCheckable(true);
    // Taken before the push, so the first band is 0; no band is ever removed, so the index the
    // lambda captures stays right.
    const int index = count();
    // Before the closing stretch: caption, then contents.
    column_->insertWidget(column_->count() - 1, button);
    column_->insertWidget(column_->count() - 1, contents);
    contents->setVisible(false);
    bands_.push_back({button, contents, true, false});
    connect(button, &QToolButton::clicked, this, [this, index] {
        TBand& b = bands_[size_t(index)];
        // The click has already toggled the check, so a band that does not open undoes it.
        if (!b.opens) b.caption->setChecked(false);
        else setExpanded(index, b.caption->isChecked());
        emit captionClicked(index);
    });
    return index;
}

QWidget* TBandPanel::widget(int index) const {
    return valid(index) ? bands_[size_t(index)].contents : nullptr;
}

int TBandPanel::indexOf(const QWidget* contents) const {
    for (int i = 0; i < count(); ++i)
        if (bands_[size_t(i)].contents == contents) return i;
    return -1;
}

QString TBandPanel::itemText(int index) const {
    return valid(index) ? bands_[size_t(index)].caption->text() : QString();
}

void TBandPanel::setItemText(int index, const QString& text) {
    if (valid(index)) bands_[size_t(index)].caption->setText(text);
}

bool TBandPanel::isExpanded(int index) const {
    return valid(index) && bands_[size_t(index)].expanded;
}

void TBandPanel::setExpanded(int index, bool expanded) {
    if (!valid(index)) return;
    TBand& b = bands_[size_t(index)];
    // A band that does not open stays closed; the check is synced even when nothing else changes.
    expanded = expanded && b.opens;
    b.caption->setChecked(expanded);
    if (b.expanded == expanded) return;
    b.expanded = expanded;
    b.contents->setVisible(expanded);
    emit expandedChanged(index, expanded);
}

void TBandPanel::setOpens(int index, bool opens) {
    if (!valid(index)) return;
    bands_[size_t(index)].opens = opens;
    if (!opens) setExpanded(index, false);
}
