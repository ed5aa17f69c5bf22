#pragma once
// The notification-area icon: a double click shows the program's windows again, its menu
// holds the actions the owner adds (previous, play/pause, next, layout reset, quit), and it
// can take the windows in on minimising. Hiding the windows needs a tray to bring them back:
// without a tray host, or with the icon hidden, minimising leaves them on the taskbar.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;
class QSystemTrayIcon;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // showMain: what a double click shows when no windows were taken in.
    TTrayIcon(const QString& hint, std::function<void()> showMain, QObject* parent = nullptr);
    ~TTrayIcon() override;

    QSystemTrayIcon* Icon() const { return icon_; }
    QMenu* Menu() const { return menu_; }
    QAction* AddAction(const QString& objectName, const QString& text, std::function<void()> run);
    void AddSeparator();

    // A tray host exists and the icon is shown in it.
    bool Available() const;
    // Whether minimising takes the windows in: the option, and only with a tray to come back by.
    static bool HidesOnMinimize(bool optionOn, bool trayAvailable);
    void SetMinimizeToTray(bool on) { minimizeToTray_ = on; }
    bool MinimizeToTray() const { return minimizeToTray_; }
    void SetNotifications(bool on) { notifications_ = on; }
    bool Notifications() const { return notifications_; }

    // Minimising one of these windows takes in all of them that are shown.
    void WatchWindows(const QList<QWidget*>& windows);
    // The windows taken in, or nothing when they are out.
    QList<QWidget*> HiddenWindows() const;
    // What the double click does: the windows taken in come back, else showMain runs.
    void Restore();

signals:
    void Activated(); // double click, after Restore

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideWindows();

    QSystemTrayIcon* icon_;
    QMenu* menu_;
    std::function<void()> showMain_;
    QList<QPointer<QWidget>> watched_;
    QList<QPointer<QWidget>> hidden_;
    bool minimizeToTray_ = false;
    bool notifications_ = false;
};
