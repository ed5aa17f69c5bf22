#pragma once
// The mini player: a small window shown instead of all others in mini mode.

#include "TSkinnedForm.h"

class QToolButton;

class TMiniMain : public TSkinnedForm {
    Q_OBJECT
public:
    TMiniMain();
    bool FormCloseQuery() override;

    QToolButton* spbtn_close;
    QToolButton* btnMiniMode;
};
