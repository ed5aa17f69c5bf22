// The Ctrl+Alt shortcuts: the keys, the exact modifiers, and AltGr typing in an edit box.
#include "ShortcutKeys.h"

#include <gtest/gtest.h>

namespace {
constexpr Qt::KeyboardModifiers CtrlAlt = Qt::ControlModifier | Qt::AltModifier;
}

TEST(CtrlAltShortcuts, EachLetterRunsItsCommand) {
    struct Case {
        int key;
        TShortcutAction action;
    } cases[] = {
        {Qt::Key_R, TShortcutAction::Record},         {Qt::Key_A, TShortcutAction::ShowPlaylist},
        {Qt::Key_S, TShortcutAction::ShowEqualizer},  {Qt::Key_D, TShortcutAction::ShowVisualizer},
        {Qt::Key_F, TShortcutAction::ShowMediaLibrary}, {Qt::Key_Z, TShortcutAction::PlayPrev},
        {Qt::Key_X, TShortcutAction::PlayItem},       {Qt::Key_C, TShortcutAction::PauseItem},
        {Qt::Key_V, TShortcutAction::StopItem},       {Qt::Key_B, TShortcutAction::PlayNext},
    };
    for (const Case& c : cases) {
        // The text X11 gives for Ctrl+letter is a control character; some give the letter.
        const QString control(QChar(c.key - Qt::Key_A + 1));
        const QString letter(QChar(c.key).toLower());
        for (const QString& text : {control, letter, QString()})
            for (bool inEditBox : {false, true})
                EXPECT_EQ(CtrlAltShortcut(c.key, CtrlAlt, text, inEditBox), c.action)
                    << char(c.key) << " text " << text.toStdString() << " edit " << inEditBox;
    }
    EXPECT_EQ(CtrlAltShortcut(Qt::Key_Q, CtrlAlt, "\x11", false), std::nullopt);
    EXPECT_EQ(CtrlAltShortcut(Qt::Key_Insert, CtrlAlt, "", false), std::nullopt);
}

TEST(CtrlAltShortcuts, OnlyCtrlAndAltExactly) {
    const Qt::KeyboardModifiers others[] = {
        Qt::NoModifier,
        Qt::ControlModifier,
        Qt::AltModifier,
        CtrlAlt | Qt::ShiftModifier,
        CtrlAlt | Qt::MetaModifier,
        CtrlAlt | Qt::GroupSwitchModifier, // AltGr on X11
        Qt::ControlModifier | Qt::GroupSwitchModifier,
    };
    for (Qt::KeyboardModifiers m : others)
        EXPECT_EQ(CtrlAltShortcut(Qt::Key_S, m, "\x13", false), std::nullopt) << int(m);
}

TEST(CtrlAltShortcuts, AltGrTypesItsCharacterInAnEditBox) {
    // Where AltGr arrives as Ctrl+Alt: AltGr+S gives "ß", AltGr+C "©", AltGr+E "€".
    EXPECT_EQ(CtrlAltShortcut(Qt::Key_S, CtrlAlt, "ß", true), std::nullopt);
    EXPECT_EQ(CtrlAltShortcut(Qt::Key_C, CtrlAlt, "©", true), std::nullopt);
    EXPECT_EQ(CtrlAltShortcut(Qt::Key_E, CtrlAlt, "€", true), std::nullopt);
    // Outside an edit box there is nothing to type into: the key is the shortcut.
    EXPECT_EQ(CtrlAltShortcut(Qt::Key_S, CtrlAlt, "ß", false), TShortcutAction::ShowEqualizer);
}
