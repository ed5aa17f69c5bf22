#pragma once
// The two sides of the transport. TTransportPlaylist is what the transport asks of the list it
// plays from; TTransportControl is what a list (or any other window) may ask of the transport.
// Neither side knows the other's window.

#include "CommonProc.h"

#include <QString>
#include <functional>

class TTransportPlaylist {
public:
    virtual ~TTransportPlaylist() = default;

    virtual int Count() const = 0;
    virtual int SelectedIndex() const = 0; // -1 when no row is selected
    virtual void Select(int index) = 0;    // the only selected row
    virtual void Deselect(int index) = 0;
    virtual int Plindex() const = 0;
    virtual void SetPlindex(int index) = 0;
    virtual pPlaylistItem Item(int index) = 0; // nullptr outside the list
    virtual int RandomUnplayed() = 0;          // the shuffle pick
    // Completes the entry's tags now (the file is about to be opened anyway). For an archive
    // member, copy is its extracted file; empty otherwise.
    virtual void ReadTagsNow(pPlaylistItem entry, const QString& copy) = 0;
    // An entry's texts changed (a stream title): redraw.
    virtual void Repaint() = 0;
    // The check marks of the list's menu follow the transport's modes.
    virtual void ShowRepeat(bool on) = 0;
    virtual void ShowShuffle(bool on) = 0;
};

class TTransportControl {
public:
    virtual ~TTransportControl() = default;

    // Starts an entry the user picked in a list (reported as "play").
    virtual void PlayEntry(pPlaylistItem entry) = 0;
    // The pause key: pauses what plays, resumes what is paused; nothing when nothing plays.
    virtual void PauseResume() = 0;
    virtual bool IsRepeating() const = 0;
    virtual void RepeatIt(bool value) = 0;
    virtual bool IsShuffling() const = 0;
    virtual void ShuffleIt(bool value) = 0;
    virtual bool IsReversed() const = 0;
    virtual void ReverseIt(bool value) = 0;
    // The list frees this entry: if it is the current one, nothing refers to it any more.
    virtual void EntryReleased(const TPlaylistItem* entry) = 0;
};

// A message the user has to acknowledge (a message box in the program, a log line in tests).
using TTransportMessageFunc = std::function<void(const QString& text)>;
