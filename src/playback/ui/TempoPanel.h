#pragma once
// The tempo panel of the main window: the tempo, pitch and sample-rate bars side by side,
// each with its caption under it. It has a fixed width; the main window makes room for it
// by growing by that width rather than squeezing its own controls.

#include <QWidget>

class QLabel;
class QSlider;

class TTempoPanel : public QWidget {
    Q_OBJECT
public:
    // What the panel adds to the main window's width when it shows.
    static constexpr int PanelWidth = 80;

    explicit TTempoPanel(QWidget* parent);

    // The three bars, made by the window (children of this panel), left to right.
    void SetBars(QSlider* tempo, QSlider* pitch, QSlider* sampleRate);
    QLabel* Caption(int column) const { return captions_[column]; }

    // The captions' texts in the current language, in one font small enough for the widest.
    void RetranslateTexts();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitCaptions();
    QLabel* captions_[3] = {};
    QSlider* bars_[3] = {};
};
