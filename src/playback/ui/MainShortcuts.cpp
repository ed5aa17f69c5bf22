/*
 * Turns Ctrl+Alt key combinations pressed anywhere in the application into the main window's
 * commands. The object is parented to the main window and filters every event of the application.
 * CtrlAltShortcut maps a key press to an action, and the filter then runs that action and swallows
 * the key.
 */
#include "MainShortcuts.h"
#include "CommonProc.h"
#include "ShortcutKeys.h"
#include "TMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

// Record defaults to the main window's ToggleRecording and may be replaced.
TMainShortcuts::TMainShortcuts(TMain& main) : QObject(&main), Main(main) {
    Record = [this] { Main.ToggleRecording(); };
    qApp->installEventFilter(this);
}

TMainShortcuts::~TMainShortcuts() {
    if (qApp) qApp->removeEventFilter(this);
}

bool TMainShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* focus = QApplication::focusWidget();
    // Whether the focused widget takes text input is handed to the mapping along with the key.
    const bool textInput = focus && focus->testAttribute(Qt::WA_InputMethodEnabled);
    const auto action = CtrlAltShortcut(key->key(), key->modifiers(), key->text(), textInput);
    if (!action) return false;
    switch (*action) {
    case TShortcutAction::Record:
        if (Record) Record();
        break;
    // The show buttons' own handlers, which ignore the click in mini mode.
    case TShortcutAction::ShowPlaylist: Main.PlShowBtn->click(); break;
    case TShortcutAction::ShowEqualizer: Main.EqShowBtn->click(); break;
    case TShortcutAction::ShowVisualizer: Main.VisShowBtn->click(); break;
    case TShortcutAction::ShowMediaLibrary: Main.LibShowBtn->click(); break;
    case TShortcutAction::PlayPrev: Main.PlayPrev(); break;
    case TShortcutAction::PlayItem: Main.PlayItem(); break;
    case TShortcutAction::PauseItem: Main.PauseItem(); break;
    case TShortcutAction::StopItem: Main.StopItem(); break;
    case TShortcutAction::PlayNext: Main.PlayNext(); break;
    }
    // A matched key is consumed even when Record is empty.
    return true;
}
