#pragma once
// Everything the windows share, in one include: the records, the extension lists and
// file-kind tests, names, formatting, text input and output, ZIP and temporary files,
// small values and the log. Each part has its own header; include that one where only
// the part is needed.

#include "AppPaths.h"
#include "CommonRecords.h"
#include "ExtLists.h"
#include "FileKinds.h"
#include "Formatting.h"
#include "Log.h"
#include "NamesAndPaths.h"
#include "SmallValues.h"
#include "SystemInfo.h"
#include "TextIO.h"
#include "ZipAndTemp.h"

#include <QString>
#include <QStringList>
#include <cstdint>
