#include "TempoPanel.h"
#include "PlaybackTexts.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <algorithm>

TTempoPanel::TTempoPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("TempoPanel");
    setFixedWidth(PanelWidth);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(1);
    const char* names[] = {"lblTempo", "lblPitch", "lblSamplerate"};
    for (int i = 0; i < 3; ++i) {
        captions_[i] = new QLabel(this);
        captions_[i]->setObjectName(names[i]);
        captions_[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        grid->addWidget(captions_[i], 1, i);
        grid->setColumnStretch(i, 1);
    }
    grid->setRowStretch(0, 1);
    RetranslateTexts();
}

void TTempoPanel::SetBars(QSlider* tempo, QSlider* pitch, QSlider* sampleRate) {
    auto* grid = static_cast<QGridLayout*>(layout());
    bars_[0] = tempo;
    bars_[1] = pitch;
    bars_[2] = sampleRate;
    for (int i = 0; i < 3; ++i)
        grid->addWidget(bars_[i], 0, i, Qt::AlignHCenter);
    RetranslateTexts();
}

void TTempoPanel::RetranslateTexts() {
    captions_[0]->setText(LangText(STempo));
    captions_[1]->setText(LangText(SPicth));
    captions_[2]->setText(LangText(SSampleRate));
    // The hint names the bar again, for a caption cut short in a narrow panel.
    for (int i = 0; i < 3; ++i)
        if (bars_[i]) bars_[i]->setToolTip(captions_[i]->text());
    fitCaptions();
}

void TTempoPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitCaptions();
}

void TTempoPanel::fitCaptions() {
    // Each caption has a third of the panel; when the widest does not fit, all three get
    // the same smaller font, down to a size that is still readable.
    const QMargins m = layout()->contentsMargins();
    const int slot = (PanelWidth - m.left() - m.right()) / 3;
    QFont f = font();
    const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 9;
    for (qreal pt = base; pt >= 6; pt -= 0.5) {
        f.setPointSizeF(pt);
        const QFontMetrics fm(f);
        int widest = 0;
        for (QLabel* c : captions_)
            widest = std::max(widest, fm.horizontalAdvance(c->text()));
        if (widest <= slot) break;
    }
    for (QLabel* c : captions_)
        c->setFont(f);
}
