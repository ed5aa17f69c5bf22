#pragma once
// The media library window.

#include "TSkinnedForm.h"

class TMediaLibrary : public TSkinnedForm {
    Q_OBJECT
public:
    TMediaLibrary();
    // The CD burner is writing or erasing a disc: the program may not close.
    bool IsBurning() const { return burning_; }
    bool FormCloseQuery() override;

private:
    bool burning_ = false;
};
