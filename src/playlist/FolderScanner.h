#pragma once
// Lists the files of a folder, recursively when asked: names and stamps only, no tags.
// A folder's own files come first in natural name order ("2" before "10", letters without
// case), then its sub-folders in that order, depth first. Names beginning with "." are skipped. Linked
// folders are followed, each real folder once, so a link loop ends.

#include <QString>
#include <cstdint>
#include <functional>

struct TFoundFile {
    QString Folder; // with its trailing "/"
    QString Name;
    int64_t Size = 0;
    int64_t ModifiedSecs = 0; // seconds since the epoch
};

using TFileFoundFunc = std::function<void(const TFoundFile& file)>;
// Called now and then (every 15 milliseconds or so) with the count so far and the folder
// being read; return false to stop.
using TFolderProgressFunc = std::function<bool(int filesFound, const QString& folder)>;

// False when the progress callback stopped the scan or root is no folder.
bool ScanFolder(const QString& root, bool recursive, const TFileFoundFunc& onFile,
                const TFolderProgressFunc& progress = {});
