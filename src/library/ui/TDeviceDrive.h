#pragma once
// A removable drive's panel in the library's "Devices" band: its root, free space and size,
// and a gauge of the space in use. The figures are asked off the user-interface thread (a
// dead mount can block a size query for a long time). Dragging the panel carries the
// drive's root folder, so a drop on the playlist or the library adds its files.

#include <QFrame>
#include <QPoint>

class QLabel;
class QMimeData;
class QProgressBar;

class TDeviceDrive : public QFrame {
    Q_OBJECT
public:
    explicit TDeviceDrive(QWidget* parent = nullptr);
    void SetItUp(const QString& letter);
    QString RetLetter() const { return MyLetter; }
    // The last figures read (both 0 until read, or when reading failed).
    qint64 Size() const { return TotalBytes; }
    qint64 Free() const { return FreeBytes; }
    bool HasFigures() const { return Read; }
    // What a drag of the panel carries: the drive's root folder as a local URL.
    QMimeData* DragData() const;

    QLabel* DeviceName = nullptr;
    QProgressBar* percentUsed = nullptr;

signals:
    void FiguresRead();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void query();
    void showFigures();
    QString MyLetter;
    qint64 TotalBytes = 0, FreeBytes = 0;
    bool Read = false;
    QPoint PressedAt;
    bool Pressed = false;
};
