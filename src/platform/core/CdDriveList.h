#pragma once
// The one numbering of CD drives: the CD add-on, stream creation, the library's CD bands and
// the burner all count drives in this order. Plain C++ so the add-on module can share it.

#include <string>
#include <vector>

// ORVESSA_CD_DRIVES (colon separated devices or .cue images) when set, else the kernel's
// optical drives /dev/srN in number order.
std::vector<std::string> CdDriveList();
