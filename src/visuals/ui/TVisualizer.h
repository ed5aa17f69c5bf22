#pragma once
// The visualizer window.

#include "TSkinnedForm.h"

class TVisualizer : public TSkinnedForm {
    Q_OBJECT
public:
    TVisualizer();
    bool FormCloseQuery() override;
};
