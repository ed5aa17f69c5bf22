#pragma once
// The player's remote controls outside its windows: the desktop's media controls (MPRIS on
// the session bus) and the system-wide hot keys. Both follow the transport's signals and
// call the main window's commands, as its own buttons do.

#include "CommonProc.h"
#include "GlobalKeys.h"

#include <QObject>
#include <memory>

class TAppWindows;
class TMprisService;
struct TMprisTrack;

class TRemoteControls : public QObject {
    Q_OBJECT
public:
    // The windows must outlive this object (TAppWindows destroys it first).
    explicit TRemoteControls(TAppWindows& windows);
    ~TRemoteControls() override;

    // Registers on the session bus and grabs the hot keys; each part that cannot start is
    // logged and left out.
    void Start();

    TMprisService& Mpris() const { return *mpris_; }
    TGlobalKeys& Keys() const { return *keys_; }
    // A hot key's row.
    void Run(THotKeyAction action);
    // The desktop's media controls' view of an entry.
    static TMprisTrack TrackFor(const TPlaylistItem& entry, int id, double channelSeconds);

private:
    void connectTransport();
    void openUri(const QString& uri);

    TAppWindows& w;
    std::unique_ptr<TMprisService> mpris_;
    std::unique_ptr<TGlobalKeys> keys_;
    int trackCount_ = 0;
    int64_t rangeBytes_ = 0; // the open channel's length, for entries whose length is unread
};
