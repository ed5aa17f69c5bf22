/*
 * Shows one drive root as a panel with its free and total size and a usage gauge. SetItUp stores
 * the root, shows the figures at once (zeros until read) and starts query. query runs QStorageInfo
 * on a detached thread and sends the answer back through a TSpaceRelay signal, which updates the
 * figures and emits FiguresRead. Left-button presses and moves on the panel, or forwarded from its
 * label and gauge by the event filter, start a copy drag carrying the root as a local file URL. A
 * language change runs SetItUp again.
 */
#include "TDeviceDrive.h"
#include "DevicesLang.h"
#include "DriveNotices.h"
#include "Formatting.h"
#include "Languages.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStorageInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <thread>

namespace {
// Carries a size query's answer back to the panel's thread; a panel gone meanwhile simply
// gets nothing (the connection went with it).
class TSpaceRelay : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // Emitted on the worker thread. The relay lives on the thread that created it, so the lambda
    // connected with the panel as context runs queued on the panel's thread.
    void Done(qint64 size, qint64 free, bool ok);
};
} // namespace

TDeviceDrive::TDeviceDrive(QWidget* parent) : QFrame(parent) {
    setObjectName("TDeviceDrive");
    setFixedHeight(40);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 1, 2, 1);
    l->setSpacing(1);
    DeviceName = new QLabel(LangText(SUnknownDrive), this);
    DeviceName->setObjectName("DeviceName");
    percentUsed = new QProgressBar(this);
    percentUsed->setObjectName("percentUsed");
    percentUsed->setRange(0, 100);
    percentUsed->setValue(0);
    percentUsed->setFormat("%p%");
    l->addWidget(DeviceName);
    l->addWidget(percentUsed);
    for (QWidget* w : {static_cast<QWidget*>(DeviceName), static_cast<QWidget*>(percentUsed)})
        w->installEventFilter(this);
    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this, [this] {
        // Runs SetItUp again, which also starts a fresh size query, not only a text refresh.
        if (!MyLetter.isEmpty()) SetItUp(MyLetter);
    });
}

void TDeviceDrive::SetItUp(const QString& letter) {
    MyLetter = letter;
    // Shown before querying, so the root appears at once with zero figures.
    showFigures();
    query();
}

void TDeviceDrive::query() {
    auto* relay = new TSpaceRelay;
    connect(relay, &TSpaceRelay::Done, this, [this](qint64 size, qint64 free, bool ok) {
        // A failed read stores 0 for both figures but still sets Read, so HasFigures is true after
        // any answer.
        TotalBytes = ok ? size : 0;
        FreeBytes = ok ? free : 0;
        Read = true;
        showFigures();
        emit FiguresRead();
    });
    // Detached: a hung mount keeps only this thread waiting, never the window or the exit.
    std::thread([relay, root = MyLetter] {
        QStorageInfo info(root);
        info.refresh();
        const bool ok = info.isValid() && info.isReady();
        emit relay->Done(ok ? info.bytesTotal() : 0, ok ? info.bytesAvailable() : 0, ok);
        // deleteLater hands the deletion to the relay's own thread, so the relay is not deleted on
        // the worker thread.
        relay->deleteLater();
    }).detach();
}

void TDeviceDrive::showFigures() {
    DeviceName->setText(QString("(%1) %2 %3 %4")
                            .arg(MyLetter, FormatSize(int64_t(FreeBytes)), LangText(SFreeOn),
                                 FormatSize(int64_t(TotalBytes))));
    DeviceName->setToolTip(MyLetter);
    percentUsed->setValue(UsedPercent(TotalBytes, FreeBytes));
}

QMimeData* TDeviceDrive::DragData() const {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(MyLetter)});
    return data;
}

void TDeviceDrive::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        Pressed = true;
        PressedAt = e->position().toPoint();
    }
    QFrame::mousePressEvent(e);
}

void TDeviceDrive::mouseMoveEvent(QMouseEvent* e) {
    // A single drag per press: Pressed is cleared before exec, which blocks until the drop or
    // cancel.
    if (Pressed && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - PressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        Pressed = false;
        auto* drag = new QDrag(this);
        drag->setMimeData(DragData());
        drag->exec(Qt::CopyAction);
        return;
    }
    QFrame::mouseMoveEvent(e);
}

bool TDeviceDrive::eventFilter(QObject* watched, QEvent* event) {
    // The label and the gauge start the drag as the panel does.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The press and move positions are remapped from global coordinates into the panel's own,
        // so distances compare with PressedAt in one frame.
        QMouseEvent mapped(me->type(), mapFromGlobal(me->globalPosition().toPoint()),
                           me->globalPosition(), me->button(), me->buttons(), me->modifiers());
        if (event->type() == QEvent::MouseButtonPress) mousePressEvent(&mapped);
        else mouseMoveEvent(&mapped);
        // Returning true keeps the child from handling these events itself.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

#include "TDeviceDrive.moc"
