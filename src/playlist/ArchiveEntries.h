#pragma once
// Members of ZIP archives as playlist entries, and the extracted copies they play from.

#include "CommonProc.h"

#include "ZipExtraction.h"

#include <QString>
#include <memory>
#include <vector>

struct TArchiveMember {
    QString Name;     // path inside the archive, with "/"
    int64_t Size = 0; // uncompressed
    int32_t Date = 0; // packed date-time
};

// The members of an archive in archive order (folders left out); false when it cannot be
// opened.
bool ListArchiveMembers(const QString& archive, std::vector<TArchiveMember>* members);
// True for the extensions a member needs to become a row: playable files, archives and
// M3U lists (not the own format or PLS).
bool IsAcceptedArchiveMember(const QString& name);
// Extracts an archive entry ("a.zip/x/y.mp3") into Temp/ and returns the copy's path. The
// copy is made afresh on every call, so an entry never plays another archive's file of the
// same name; a failed extraction leaves no stale copy behind.
QString ExtractZipTempFile(const TPlaylistItem& entry);
// Where ExtractZipTempFile puts an entry's copy.
QString ZipTempFileName(const TPlaylistItem& entry);
// The same extraction on a worker (see TZipExtraction); the copy lands at ZipTempFileName.
// nullptr when the entry names no archive member.
std::unique_ptr<TZipExtraction> StartZipTempExtraction(const TPlaylistItem& entry,
                                                       QObject* context,
                                                       TZipExtraction::TDone done);
