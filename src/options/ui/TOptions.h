#pragma once
// The options window.

#include "TSkinnedForm.h"

class TOptions : public TSkinnedForm {
    Q_OBJECT
public:
    TOptions();
    bool FormCloseQuery() override;
};
