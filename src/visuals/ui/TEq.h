/*
 * Declares the equalizer window, a skinned form saving its placement.
 */
#pragma once
// The equalizer window.

#include "TSkinnedForm.h"

class TEq : public TSkinnedForm {
    Q_OBJECT
public:
    TEq();
    bool FormCloseQuery() override;
};
