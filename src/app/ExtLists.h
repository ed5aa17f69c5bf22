#pragma once
// The extension lists the program plays and the file-dialog filters built from them.

#include "CommonRecords.h"

#include <QString>
#include <QStringList>

extern QStringList VextPlExt, VextStreamsExt, VextModuleExt, VextVideoExt, VextDVDVideoExt,
    VextArchiveExt, VextAudio, VextVideo, VextSupported;
extern QString FilterPlayable, FilterPlaylists, FilterSupported, FilterSubtitles;

TStringArray BuildExtList(const QString& specText);
void BuildFileFilters();
void ApplyAddonAvailability();
void RemoveFromList(QStringList& list, const QString& text);
