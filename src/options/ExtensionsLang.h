#pragma once
// Language constants of the options window's Extensions page.
#include "Lang.h"

ORV_LANG(SAssociationFailed, "Failed to register one or more file extensions.");
ORV_LANG(SAssociationSuccess, "File extensions updated successfully.");
