#pragma once
// The mini player: a small window shown instead of all others in mini mode.

#include "TSkinnedForm.h"

#include <functional>

class QToolButton;

class TMiniMain : public TSkinnedForm {
    Q_OBJECT
public:
    // switchMode: back to the standard window; quit: the main window's close (the shutdown).
    TMiniMain(std::function<void()> switchMode, std::function<void()> quit);
    bool FormCloseQuery() override;

    QToolButton* spbtn_close;
    QToolButton* btnMiniMode;
};
