// The playlist window is being built; until it offers its list these answer "empty".
#include "MainPlaylistLink.h"

namespace PlaylistLink {
int Count() {
    return 0;
}
int SelectedIndex() {
    return -1;
}
void Select(int) {}
void Deselect(int) {}
int Plindex() {
    return 0;
}
void SetPlindex(int) {}
pPlaylistItem Item(int) {
    return nullptr;
}
int RandomUnplayed() {
    return 0;
}
bool Reversed() {
    return false;
}
QString ExtractZipTempFile(pPlaylistItem entry) {
    return entry ? entry->fFilename : QString();
}
void ReadTagsNow(pPlaylistItem) {}
void Repaint() {}
void SetRepeatCheck(bool) {}
void SetRandomCheck(bool) {}
} // namespace PlaylistLink
