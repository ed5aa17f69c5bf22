#pragma once
// The main window's open button: with the CD add-on and a CD drive it works the first
// drive's door (a CD track playing is stopped before the door opens); otherwise it opens
// the playlist's add-files dialog.

#include <functional>

class TMain;

struct TOpenButtonPorts {
    std::function<bool()> CdDoorAvailable; // the add-on's door calls and at least one drive
    std::function<bool()> DoorIsOpen;
    std::function<void(bool open)> Door;
    std::function<bool()> PlayingCdTrack;
    std::function<void()> Stop;
    std::function<void()> AddFiles;
};

enum class TOpenAction { CloseDoor, OpenDoor, AddFiles };

TOpenAction OpenButtonClick(const TOpenButtonPorts& ports);
// The ports over the loaded CD add-on, the main window's transport and its playlist.
TOpenButtonPorts MainOpenButtonPorts(TMain* main);
