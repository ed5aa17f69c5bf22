#pragma once
// The media library window.

#include "TSkinnedForm.h"

struct TPlaylistItem;

class TMediaLibrary : public TSkinnedForm {
    Q_OBJECT
public:
    TMediaLibrary();
    // The CD burner is writing or erasing a disc: the program may not close.
    bool IsBurning() const { return burning_; }
    bool FormCloseQuery() override;

    // Rows handed over by the playlist. The library's list does not exist yet: until it
    // does, nothing is stored and no bulk change is ever running.
    bool SomethingInActionMedia() const { return false; }
    void AddItemToListView(const TPlaylistItem&) {}

private:
    bool burning_ = false;
};
