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

    // Ctrl+Alt+R: the main window's recording starts or stops, as its record button does.
    std::function<void()> Record;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMain& Main;
};
