/*
 * Shows a tray icon whose menu the owner fills with AddAction. An event filter on the watched
 * windows notices minimizing and, when the option and the tray allow it, hides every visible
 * watched window on the next event-loop turn. Restore brings back the windows hidden last time, or
 * calls showMain when none are left. A double-click on the icon runs Restore, then emits
 * Activated.
 */
#include "TrayIcon.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

TTrayIcon::TTrayIcon(const QString& hint, std::function<void()> showMain, QObject* parent)
    : QObject(parent),
      icon_(new QSystemTrayIcon(this)),
      menu_(new QMenu),
      showMain_(std::move(showMain)) {
    icon_->setObjectName("TrayIcon");
    menu_->setObjectName("TrayMenu");
    QIcon picture = QApplication::windowIcon();
    if (picture.isNull()) picture = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    icon_->setIcon(picture);
    icon_->setToolTip(hint);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // Single clicks and middle clicks are ignored; only the menu or a double-click acts.
        if (r != QSystemTrayIcon::DoubleClick) return;
        Restore();
        emit Activated();
    });
    icon_->show();
}

TTrayIcon::~TTrayIcon() {
    icon_->hide();
    delete menu_;
}

QAction* TTrayIcon::AddAction(const QString& objectName, const QString& text,
                              std::function<void()> run) {
    QAction* a = menu_->addAction(text);
    a->setObjectName(objectName);
    connect(a, &QAction::triggered, this, [run = std::move(run)] {
        // An empty function gives an action that does nothing.
        if (run) run();
    });
    return a;
}

void TTrayIcon::AddSeparator() {
    menu_->addSeparator();
}

bool TTrayIcon::Available() const {
    // An icon that failed to show counts as no tray, so minimizing never hides windows with no way
    // back.
    return QSystemTrayIcon::isSystemTrayAvailable() && icon_->isVisible();
}

bool TTrayIcon::HidesOnMinimize(bool optionOn, bool trayAvailable) {
    return optionOn && trayAvailable;
}

void TTrayIcon::WatchWindows(const QList<QWidget*>& windows) {
    for (QWidget* w : windows)
        if (w && !watched_.contains(w)) {
            watched_ << w;
            w->installEventFilter(this);
        }
}

QList<QWidget*> TTrayIcon::HiddenWindows() const {
    QList<QWidget*> list;
    for (const QPointer<QWidget>& w : hidden_)
        if (w) list << w.data();
    return list;
}

bool TTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w->windowState() & Qt::WindowMinimized) &&
            HidesOnMinimize(minimizeToTray_, Available()))
            // Not inside the window's own state change.
            QTimer::singleShot(0, this, &TTrayIcon::hideWindows);
    }
    // The event still passes on: the window handles its own state change.
    return QObject::eventFilter(watched, event);
}

void TTrayIcon::hideWindows() {
    // Only the latest round is remembered; windows hidden earlier and still hidden are dropped
    // from the list.
    hidden_.clear();
    for (const QPointer<QWidget>& w : watched_)
        if (w && w->isVisible()) {
            hidden_ << w;
            w->hide();
        }
}

void TTrayIcon::Restore() {
    const QList<QWidget*> windows = HiddenWindows();
    hidden_.clear();
    // Nothing was hidden, or every hidden window has been destroyed: the owner's showMain decides
    // what appears.
    if (windows.isEmpty()) {
        if (showMain_) showMain_();
        return;
    }
    for (QWidget* w : windows) {
        // The minimized flag is cleared first; otherwise show would bring the window back still
        // minimized.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->show();
    }
    windows.first()->raise();
    windows.first()->activateWindow();
}
