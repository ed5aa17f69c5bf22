/*
 * Decides what the main window's open button does and builds the callbacks it relies on.
 * OpenButtonClick runs every action through the ports, any of which may be empty, and returns the
 * branch it took; MainOpenButtonPorts binds the ports to the CD add-on's drive 0, the transport
 * and the peer windows.
 */
#include "OpenButton.h"
#include "AddonLoader.h"
#include "CdDrives.h"
#include "StreamCreation.h"
#include "TMain.h"
#include "Transport.h"

TOpenAction OpenButtonClick(const TOpenButtonPorts& p) {
    // Without a Door callback, the CD branch is skipped even when a drive exists, and the button
    // falls back to adding files.
    if (p.CdDoorAvailable && p.CdDoorAvailable() && p.Door) {
        if (p.DoorIsOpen && p.DoorIsOpen()) {
            p.Door(false);
            return TOpenAction::CloseDoor;
        }
        // The disc goes: what plays from it stops first.
        if (p.PlayingCdTrack && p.PlayingCdTrack() && p.Stop) p.Stop();
        p.Door(true);
        return TOpenAction::OpenDoor;
    }
    if (p.AddFiles) p.AddFiles();
    return TOpenAction::AddFiles;
}

TOpenButtonPorts MainOpenButtonPorts(TMain* main) {
    TOpenButtonPorts p;
    p.CdDoorAvailable = [] { return CdAvailable && Addon.CD_Door && HasCdDrive(); };
    p.DoorIsOpen = [] { return Addon.CD_DoorIsOpen && Addon.CD_DoorIsOpen(0); };
    p.Door = [](bool open) {
        // The add-on call takes 0 to open and 1 to close, the reverse of the bool.
        if (Addon.CD_Door) Addon.CD_Door(0, open ? 0 : 1);
    };
    p.PlayingCdTrack = [main] {
        const TPlaylistItem* e = main->Transport().Current();
        QString device;
        int track = 0;
        // Only whether the path parses as a CD track matters; the parsed device and track are
        // discarded.
        return e && ParseCdTrackPath(e->Filename(), &device, &track);
    };
    p.Stop = [main] { main->StopItem(); };
    p.AddFiles = [main] {
        if (main->PeerWindows().AddFiles) main->PeerWindows().AddFiles();
    };
    return p;
}
