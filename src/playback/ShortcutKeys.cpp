/*
 * Maps a key press held with exactly Ctrl and Alt to one of ten actions. It returns nothing for
 * other modifiers or unmapped keys. It also returns nothing when an edit box received a printable
 * character that differs from the key's own letter.
 */
#include "ShortcutKeys.h"

std::optional<TShortcutAction> CtrlAltShortcut(int key, Qt::KeyboardModifiers modifiers,
                                               const QString& text, bool textInput) {
    // The test is for exact equality, so any extra modifier such as Shift or the keypad flag fails
    // here.
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier)) return std::nullopt;
    std::optional<TShortcutAction> action;
    switch (key) {
    case Qt::Key_R: action = TShortcutAction::Record; break;
    case Qt::Key_A: action = TShortcutAction::ShowPlaylist; break;
    case Qt::Key_S: action = TShortcutAction::ShowEqualizer; break;
    case Qt::Key_D: action = TShortcutAction::ShowVisualizer; break;
    case Qt::Key_F: action = TShortcutAction::ShowMediaLibrary; break;
    case Qt::Key_Z: action = TShortcutAction::PlayPrev; break;
    case Qt::Key_X: action = TShortcutAction::PlayItem; break;
    case Qt::Key_C: action = TShortcutAction::PauseItem; break;
    case Qt::Key_V: action = TShortcutAction::StopItem; break;
    case Qt::Key_B: action = TShortcutAction::PlayNext; break;
    default: return std::nullopt;
    }
    // Ctrl+Alt+S itself gives a control character or the letter; any other printable text
    // is what AltGr made of the key.
    if (textInput && !text.isEmpty()) {
        const QChar c = text.at(0);
        // Example: Qt::Key_S with text "s" uppercases to the key code, so the shortcut runs. An
        // AltGr character such as "@" is printable and differs from the key, so the press is left
        // to the box.
        const bool typed = c.isPrint() && c.toUpper().unicode() != char16_t(key);
        if (typed) return std::nullopt;
    }
    return action;
}
