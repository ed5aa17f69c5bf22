#pragma once
// The seek gauge of the main window, the mini player and the visualizer's control strip.

#include <QProgressBar>
#include <cstdint>
#include <functional>
#include <optional>

// The position for a mouse x inside a gauge of the given width; nothing outside it.
std::optional<int64_t> SeekPositionFromX(int x, int clientWidth, int64_t minimum, int64_t maximum);

// A progress bar the mouse can drag: press stops the position timer, move follows the
// mouse, release seeks.
class TSeekBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TSeekBar(QWidget* parent);
    // 64-bit range (channel lengths in bytes exceed what QProgressBar holds).
    void SetRange64(int64_t minimum, int64_t maximum);
    void SetPosition64(int64_t position);
    int64_t Position64() const { return position_; }
    int64_t Maximum64() const { return maximum_; }
    int64_t Minimum64() const { return minimum_; }
    std::function<void()> OnPress;
    std::function<void(int64_t)> OnDrag;
    std::function<void()> OnRelease;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void dragTo(int x);
    int64_t minimum_ = 0, maximum_ = 0, position_ = 0;
};
