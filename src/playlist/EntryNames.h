#pragma once
// How an entry is named and found when all we have is a path or a display text.

#include "CommonProc.h"

#include <QString>

// The name part of a path (after the last "/").
QString PathFileName(const QString& path);
// The file name rule for rows made from bare paths: artist before the first "-" (the
// "Unknown Artist" text when that is empty), title after it (the whole name when there is
// no "-" or nothing follows it). Nothing is trimmed.
void ArtistTitleFromName(const QString& nameWithoutExt, QString* artist, QString* title);
// The same rule applied to a path: name without folder and extension.
void ArtistTitleFromPath(const QString& path, QString* artist, QString* title);

// True when a plain file (or a link to one) exists at path. One stat, no QFileInfo.
bool PlainFileExists(const QString& path);
// Size (low 32 bits) and packed modification time of a file; false when it is missing.
bool LookUpFileStamp(const QString& path, int32_t* size, int32_t* date);

// A path read from a playlist file in folder (with its trailing "/"): relative paths are
// made absolute when the file is there; absolute paths and URLs stay as they are.
QString ResolvePlaylistPath(const QString& folder, const QString& path);
// True for "folder/archive.zip/member/path": a path that runs through an archive.
bool IsArchiveMemberPath(const QString& path);
// The archive part of such a path (up to and including the first ".zip" followed by "/")
// and the member inside it; false when the path runs through no archive.
bool SplitArchiveMemberPath(const QString& path, QString* archive, QString* member);

// The folder of a file with its trailing "/".
QString FolderOf(const QString& file);
