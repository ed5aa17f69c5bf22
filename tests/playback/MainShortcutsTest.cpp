// The Ctrl+Alt shortcuts in the running application: they reach the main window's commands
// from any window, leave edit boxes their AltGr characters, and the show keys do nothing in
// mini mode.
#include "MainShortcuts.h"
#include "MainWindowHarness.h"
#include "RunEvents.h"
#include "TMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
constexpr Qt::KeyboardModifiers CtrlAlt = Qt::ControlModifier | Qt::AltModifier;

void press(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(target, &up);
}

QString control(char letter) {
    return QString(QChar(letter - 'A' + 1));
}
} // namespace

TEST(MainShortcuts, ReachTheMainWindowFromAnyWindowButLeaveEditBoxesTheirCharacters) {
    QTemporaryDir dir;
    TMainWindowHarness player(dir.path(), 0);
    ASSERT_TRUE(player.EngineStarted());
    TMain* main = player.Main.get();
    QWidget eq;
    TMainPeers peers;
    peers.Eq = &eq;
    main->SetPeers(peers);
    main->show();

    // Another of the player's windows, with an edit box that has the focus.
    QWidget other;
    auto* edit = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(edit);
    other.show();
    QApplication::setActiveWindow(&other);
    edit->setFocus();
    runEventsFor(50);
    ASSERT_EQ(QApplication::focusWidget(), edit);

    // A transport key from the other window.
    press(edit, Qt::Key_V, CtrlAlt, control('V'));
    EXPECT_TRUE(player.Codes.contains("105")) << player.Codes.join(",").toStdString();
    EXPECT_TRUE(edit->text().isEmpty());

    // Ctrl+Alt+S shows the equalizer, from the edit box too; again hides it.
    ASSERT_FALSE(eq.isVisible());
    press(edit, Qt::Key_S, CtrlAlt, control('S'));
    EXPECT_TRUE(eq.isVisible());
    press(edit, Qt::Key_S, CtrlAlt, control('S'));
    EXPECT_FALSE(eq.isVisible());

    // AltGr, whether it arrives as Ctrl+Alt or as its own modifier, types into the box.
    press(edit, Qt::Key_S, CtrlAlt, "ß");
    press(edit, Qt::Key_E, Qt::GroupSwitchModifier, "€");
    EXPECT_EQ(edit->text(), "ß€");
    EXPECT_FALSE(eq.isVisible());

    // More modifiers than Ctrl and Alt: not a shortcut.
    press(edit, Qt::Key_S, CtrlAlt | Qt::ShiftModifier, control('S'));
    EXPECT_FALSE(eq.isVisible());

    // Ctrl+Alt+R reaches the recording's toggle (the real one would open its save dialog).
    ASSERT_NE(main->Shortcuts, nullptr);
    ASSERT_TRUE(bool(main->Shortcuts->Record)) << "the main window's record toggle is installed";
    int recordToggles = 0;
    main->Shortcuts->Record = [&] { ++recordToggles; };
    press(&other, Qt::Key_R, CtrlAlt, control('R'));
    EXPECT_EQ(recordToggles, 1);
}

TEST(MainShortcuts, ShowKeysDoNothingInMiniMode) {
    QTemporaryDir dir;
    TMainWindowHarness player(dir.path(), 0);
    ASSERT_TRUE(player.EngineStarted());
    TMain* main = player.Main.get();
    QWidget eq, playlist;
    TMainPeers peers;
    peers.Eq = &eq;
    peers.Playlist = &playlist;
    main->SetPeers(peers);
    main->SetMiniMode(true, false);
    ASSERT_FALSE(eq.isVisible());

    QWidget other;
    other.show();
    press(&other, Qt::Key_S, CtrlAlt, control('S'));
    press(&other, Qt::Key_A, CtrlAlt, control('A'));
    EXPECT_FALSE(eq.isVisible());
    EXPECT_FALSE(playlist.isVisible());
    // The transport keys still work.
    player.Codes.clear();
    press(&other, Qt::Key_V, CtrlAlt, control('V'));
    EXPECT_EQ(player.Codes, QStringList{"105"});

    // Back in standard mode (both windows were hidden before) the keys work again.
    main->SetMiniMode(false, false);
    ASSERT_FALSE(playlist.isVisible());
    press(&other, Qt::Key_A, CtrlAlt, control('A'));
    EXPECT_TRUE(playlist.isVisible());
}
