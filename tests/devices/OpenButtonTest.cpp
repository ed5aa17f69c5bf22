// The main window's open button: the first CD drive's door, or the add-files dialog.

#include "OpenButton.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Each row fixes what the three query ports answer and expects both the returned action and the
// exact side calls in order, so a row with a closed door and a playing CD track must see "stop"
// before "open".
TEST(OpenButton, DoorOrAddFiles) {
    const struct {
        bool cd, doorOpen, playingCd;
        TOpenAction action;
        const char* calls;
    } cases[] = {
        {false, false, false, TOpenAction::AddFiles, "add"},
        {false, true, true, TOpenAction::AddFiles, "add"},
        {true, true, false, TOpenAction::CloseDoor, "close"},
        {true, true, true, TOpenAction::CloseDoor, "close"}, // closing never stops playback
        {true, false, false, TOpenAction::OpenDoor, "open"},
        {true, false, true, TOpenAction::OpenDoor, "stop,open"},
    };
    for (const auto& c : cases) {
        std::string calls;
        // Joins call names with commas, so Stop then Door(true) yields "stop,open", which compares
        // directly with the row's calls text.
        auto note = [&](const char* what) { calls += calls.empty() ? what : std::string(",") + what; };
        TOpenButtonPorts p;
        p.CdDoorAvailable = [&] { return c.cd; };
        p.DoorIsOpen = [&] { return c.doorOpen; };
        p.Door = [&](bool open) { note(open ? "open" : "close"); };
        p.PlayingCdTrack = [&] { return c.playingCd; };
        p.Stop = [&] { note("stop"); };
        p.AddFiles = [&] { note("add"); };
        // The streamed flags name a failing row, for example "101" for a CD drive, a closed door
        // and a playing track.
        EXPECT_EQ(OpenButtonClick(p), c.action) << c.cd << c.doorOpen << c.playingCd;
        EXPECT_EQ(calls, c.calls) << c.cd << c.doorOpen << c.playingCd;
    }
}

} // namespace
