#pragma once
// A lens that follows the pointer and shows the screen around it enlarged. It reads the screen
// only while it is shown, and lets clicks through to whatever lies beneath it.

#include <QPixmap>
#include <QRect>
#include <QWidget>

class QTimer;

// Where the lens reads and where it sits. The read area is centred on the pointer and kept on
// the screen; the lens sits beside it (below and to the right, or flipped where the screen
// ends) so that it never reads itself.
struct TLensGeometry {
    QRect source;
    QRect lens;
};
TLensGeometry LensGeometry(QPoint pointer, const QRect& screen, QSize lensSize, int zoom);

class TScreenMagnifier : public QWidget {
    Q_OBJECT
public:
    static constexpr int Zoom = 2;
    static constexpr int FrameMs = 40;

    explicit TScreenMagnifier(QWidget* owner);
    void SetActive(bool on);
    bool IsActive() const { return isVisible(); }
    const QTimer* FrameTimer() const { return frameTimer_; }

signals:
    // The window system does not let us read the screen (the lens has closed).
    void Unavailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    QTimer* frameTimer_ = nullptr;
    QPixmap picture_;
};
