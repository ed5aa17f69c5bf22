#pragma once
// What the transport asks of the playlist window, in one place.

#include "CommonProc.h"

namespace PlaylistLink {
int Count();
int SelectedIndex();    // -1 when none
void Select(int index); // the only selected row
void Deselect(int index);
int Plindex();
void SetPlindex(int index);
pPlaylistItem Item(int index);
int RandomUnplayed(); // the shuffle pick
bool Reversed();      // chbRevPlayList
QString ExtractZipTempFile(pPlaylistItem entry);
void ReadTagsNow(pPlaylistItem entry);
void Repaint();
void SetRepeatCheck(bool value);
void SetRandomCheck(bool value);
} // namespace PlaylistLink
