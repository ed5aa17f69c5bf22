// The transport's view of the playlist window.
#include "MainPlaylistLink.h"
#include "AppWindows.h"
#include "DisplayTag.h"
#include "PlaylistModel.h"
#include "TPlaylist.h"
#include "TPlaylistView.h"

#include <QAction>

namespace PlaylistLink {
// Without the playlist window every query answers as an empty list would: 0 entries, index 0, no
// item, no reversal.
int Count() {
    return ::Playlist ? ::Playlist->Count() : 0;
}

// -1 for an empty list or when the current row is not actually selected; otherwise the current
// row.
int SelectedIndex() {
    if (!::Playlist || ::Playlist->Count() == 0) return -1;
    const int index = ::Playlist->ItemIndex();
    return index >= 0 && ::Playlist->Model()->IsSelected(index) ? index : -1;
}

// Out-of-range indices are ignored. Clearing the selection first keeps exactly one row selected;
// the current index then follows it and the view is redrawn.
void Select(int index) {
    if (!::Playlist || index < 0 || index >= ::Playlist->Count()) return;
    ::Playlist->Model()->ClearSelection();
    ::Playlist->Model()->SetSelected(index, true);
    ::Playlist->SetItemIndex(index);
    ::Playlist->lbPlaylist->viewport()->update();
}

// Out-of-range indices are ignored; the current index stays where it is.
void Deselect(int index) {
    if (::Playlist && index >= 0 && index < ::Playlist->Count())
        ::Playlist->Model()->SetSelected(index, false);
}

int Plindex() {
    return ::Playlist ? ::Playlist->Plindex() : 0;
}
void SetPlindex(int index) {
    if (::Playlist) ::Playlist->SetPlindex(index);
}
pPlaylistItem Item(int index) {
    return ::Playlist ? ::Playlist->ReturnPlItem(index) : nullptr;
}
int RandomUnplayed() {
    return ::Playlist ? ::Playlist->GetRandomFromAvailableShuffles() : 0;
}
bool Reversed() {
    return ::Playlist && ::Playlist->chbRevPlayList->isChecked();
}

QString ExtractZipTempFile(pPlaylistItem entry) {
    return ::Playlist ? ::Playlist->ExtractZipTempFile(entry) : QString();
}

// Nothing happens without the tag display, just as without the window.
void ReadTagsNow(pPlaylistItem entry) {
    if (::Playlist && ::Playlist->MDisplayTag)
        ::Playlist->MDisplayTag->SpecificRetrieveInfos(entry);
}

void Repaint() {
    if (::Playlist) ::Playlist->lbPlaylist->viewport()->update();
}

void SetRepeatCheck(bool value) {
    if (::Playlist) ::Playlist->chbRepeatPlayList->setChecked(value);
}

void SetRandomCheck(bool value) {
    if (::Playlist) ::Playlist->chbRandPlayList->setChecked(value);
}
} // namespace PlaylistLink
