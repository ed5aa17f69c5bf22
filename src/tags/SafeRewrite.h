#pragma once
// Rewrites of users' media files. The new content is written to "<file>~" beside the
// original and renamed over it in one step, so a crash, a full disk or any error leaves
// either the old file or the new one, never a damaged mix.

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>

// The writer gets the original opened for reading and the empty temporary file. When it
// returns true the temporary file replaces the original; otherwise it is removed.
using TRewriteWriter = std::function<bool(QFile& original, QFile& temp)>;
bool RewriteThroughTemp(const QString& fileName, const TRewriteWriter& writer);

// Copies count bytes (to the end when count < 0) from src at pos to the end of dst, in
// blocks of 1 MiB. False on any read or write error or when src ends early.
bool CopyFileRange(QFile& src, int64_t pos, int64_t count, QFile& dst);

// The name of the temporary file used for fileName.
QString RewriteTempName(const QString& fileName);
