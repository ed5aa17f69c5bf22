#pragma once
// The application's Ctrl+Alt shortcuts: which key means what. Plain Qt Core, tested without
// a window.

#include <QString>
#include <Qt>
#include <optional>

enum class TShortcutAction {
    Record,
    ShowPlaylist,
    ShowEqualizer,
    ShowVisualizer,
    ShowMediaLibrary,
    PlayPrev,
    PlayItem,
    PauseItem,
    StopItem,
    PlayNext,
};

// The shortcut a key press runs. Ctrl and Alt must be the only modifiers held, so that
// Shift, Meta or AltGr (a modifier of its own) make it an ordinary key. Where AltGr reaches
// the program as Ctrl+Alt, the key types a character: in an edit box (textInput) that
// character goes to the box. text is the event's text.
std::optional<TShortcutAction> CtrlAltShortcut(int key, Qt::KeyboardModifiers modifiers,
                                               const QString& text, bool textInput);
