#pragma once
// The Ctrl+Alt shortcuts, application-wide: whichever window of the player has the focus,
// the key runs the main window's command (the show buttons do nothing in mini mode).

#include <QObject>
#include <functional>

class TMain;

class TMainShortcuts : public QObject {
    Q_OBJECT
public:
    // Watches every key press of the application for as long as it lives.
    explicit TMainShortcuts(TMain& main);
    ~TMainShortcuts() override;

    // Ctrl+Alt+R. By default the main window's recording button ("btnRecord") is clicked;
    // without one the key is logged and does nothing.
    std::function<void()> Record;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMain& Main;
};
