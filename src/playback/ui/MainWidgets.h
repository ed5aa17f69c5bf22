#pragma once
// The main window's painted controls: the scrolling title, the visual display and the
// progress bar that seeks.

#include "SeekBar.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

class TCircleScope;
class TOscilloscope;
class TSpectrum;
class TSpectrogram;

// Paints the marquee text at the motion's position, clipped to the box. The text is drawn
// once into a pixmap; each step of the motion only copies it. While the text moves, the box
// also keeps a copy of what lies behind it and paints that itself: a step then repaints the
// box alone, not the window's background under it thirty times a second.
class TMarqueeBox : public QWidget {
    Q_OBJECT
public:
    explicit TMarqueeBox(QWidget* parent);
    void SetText(const QString& text);
    QString Text() const { return text_; }
    QSize TextSize() const;
    QPoint TextPosition;
    // One step of the motion: the text goes to at and the box repaints itself over its copy
    // of the background (taken first when it has none).
    void MoveText(QPoint at);
    // Whether the box holds a copy of its background (and so paints opaquely).
    bool HasBackground() const { return !background_.isNull(); }
    std::function<void()> OnClick;
    // The pointer came over the box.
    std::function<void()> OnHover;
    // The text or the box's size changed: whether the text moves may have changed.
    std::function<void()> OnChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeBackground();
    void forgetBackground();

    QString text_;
    QPixmap cache_;          // the text as painted; null until needed
    mutable QSize textSize_; // measured once per text and font; invalid until needed
    QPixmap background_;     // what the window paints behind the box; null when not known
    bool takingBackground_ = false;
};

// The small visual display: circle scope, oscilloscope, spectrum or spectrogram of the
// playing channel.
class TVisualFrame : public QWidget {
    Q_OBJECT
public:
    explicit TVisualFrame(QWidget* parent);
    ~TVisualFrame() override;
    int VisualMode = 1;
    // The channel to show, and whether it plays or is paused; 0 for none.
    std::function<uint32_t()> Channel;
    std::function<bool()> Paused;
    std::function<bool()> Active;
    QColor IdleColor = Qt::black;
    void NextMode(); // 0 -> 1 -> 2 -> 3 -> 0; entering 3 resets the spectrogram
    void ResetSpectrogram();
    // Set from the options window (colours 0x00BBGGRR).
    void SetRendererColors(uint32_t bars, uint32_t tops, uint32_t circle, uint32_t scope);
    void SetDrawType(int mode); // 0 line, 1 fill, 2 dot, for every renderer
    void SetBackColor(uint32_t colour);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    std::unique_ptr<TCircleScope> circle_;
    std::unique_ptr<TOscilloscope> scope_;
    std::unique_ptr<TSpectrum> spectrum_;
    std::unique_ptr<TSpectrogram> spectrogram_;
};

