// The hot keys: which keysym with which modifiers runs which command, whatever the lock keys.
#include "GlobalKeys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {
constexpr uint16_t CtrlAlt = HotKeyControl | HotKeyAlt;
constexpr uint16_t Mod2 = 16; // where Num Lock usually sits
constexpr uint16_t Mod5 = 128; // where AltGr usually sits
} // namespace

TEST(HotKeys, EachKeyRunsItsCommand) {
    struct Case {
        uint32_t keysym;
        uint16_t state;
        THotKeyAction action;
    } cases[] = {
        {XK_Insert, CtrlAlt, THotKeyAction::PlayItem},
        {XK_Home, CtrlAlt, THotKeyAction::PauseItem},
        {XK_Prior, CtrlAlt, THotKeyAction::StopItem}, // Page Up, not Page Down
        {XK_Up, CtrlAlt, THotKeyAction::VolumeUp},
        {XK_Down, CtrlAlt, THotKeyAction::VolumeDown},
        {XK_Left, CtrlAlt, THotKeyAction::PlayPrev},
        {XK_Right, CtrlAlt, THotKeyAction::PlayNext},
        {XK_l, CtrlAlt, THotKeyAction::AddFiles},
        {XK_m, CtrlAlt, THotKeyAction::Magnifier},
        {XF86XK_AudioMute, 0, THotKeyAction::ToggleMute},
        {XF86XK_AudioLowerVolume, 0, THotKeyAction::VolumeDown},
        {XF86XK_AudioRaiseVolume, 0, THotKeyAction::VolumeUp},
        {XF86XK_AudioNext, 0, THotKeyAction::PlayNext},
        {XF86XK_AudioPrev, 0, THotKeyAction::PlayPrev},
        {XF86XK_AudioStop, 0, THotKeyAction::StopItem},
        {XF86XK_AudioPlay, 0, THotKeyAction::PlayPause},
    };
    for (const Case& c : cases) {
        // Caps Lock and Num Lock, alone or together, change nothing.
        for (uint16_t locks : {uint16_t(0), uint16_t(HotKeyLock), Mod2, uint16_t(HotKeyLock | Mod2)})
            EXPECT_EQ(HotKeyFor(c.keysym, c.state | locks, Mod2), c.action)
                << std::hex << c.keysym << " state " << (c.state | locks);
    }
    EXPECT_EQ(HotKeyTable().size(), std::size(cases));
}

TEST(HotKeys, ModifiersMustMatchExactly) {
    struct Case {
        uint32_t keysym;
        uint16_t state;
    } cases[] = {
        {XK_Insert, 0},                        // the plain key is the desktop's
        {XK_Insert, HotKeyControl},
        {XK_Insert, HotKeyAlt},
        {XK_Insert, CtrlAlt | HotKeyShift},
        {XK_Up, HotKeyControl | Mod5},         // Ctrl+AltGr is not Ctrl+Alt
        {XK_Up, CtrlAlt | 64},                 // with the Super key (Mod4)
        {XF86XK_AudioPlay, HotKeyControl},
        {XK_Delete, CtrlAlt},                  // not a hot key at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyFor(c.keysym, c.state, Mod2), std::nullopt)
            << std::hex << c.keysym << " state " << c.state;

    // Num Lock on another modifier: Mod2 is then an ordinary modifier and counts.
    constexpr uint16_t Mod3 = 32;
    EXPECT_EQ(HotKeyFor(XK_Insert, CtrlAlt | Mod3, Mod3), THotKeyAction::PlayItem);
    EXPECT_EQ(HotKeyFor(XK_Insert, CtrlAlt | Mod2, Mod3), std::nullopt);
    // Mouse buttons held (state bits above the modifiers) do not matter.
    EXPECT_EQ(HotKeyFor(XK_Right, CtrlAlt | 0x100, Mod2), THotKeyAction::PlayNext);
}
