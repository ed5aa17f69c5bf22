#pragma once
// Rewrites of users' media files. The new content goes into a fresh temporary file beside
// the original and replaces it in one step (see TReplaceFile), so a crash, a full disk, an
// error or a planted link leaves either the old file or the new one, never a damaged mix.
// A symbolic link stays a link and its target gets the new content; a file with several
// hard links is refused.

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>

// The writer gets the original opened for reading and the empty temporary file (and its
// name, for libraries that open files by name). When it returns true the temporary file
// replaces the original; otherwise it is removed.
using TRewriteWriter = std::function<bool(QFile& original, QFile& temp, const QString& tempName)>;
bool RewriteThroughTemp(const QString& fileName, const TRewriteWriter& writer,
                        QString* error = nullptr);

// Why the last rewrite on this thread failed (empty after a success), for messages of
// callers whose own interface gives only true or false.
QString LastRewriteError();

// Copies count bytes (to the end when count < 0) from src at pos to the end of dst, in
// blocks of 1 MiB. False on any read or write error or when src ends early.
bool CopyFileRange(QFile& src, int64_t pos, int64_t count, QFile& dst);
