#pragma once
// Touches every field of an entry a reader hands out, so that a bad string shows up under
// the sanitizers, and checks what a reader promises.
#include "CommonProc.h"

#include <cstdlib>

// computedExtension: the reader made fExtension from the path (text formats); the own format
// hands back whatever was stored.
inline void CheckEntry(const TPlaylistItem& e, bool computedExtension = true) {
    qsizetype total = 0;
    for (const QString& s : {e.Artist(), e.Title(), e.Album(), e.Genre(), e.Year(), e.Track(),
                             e.Filename(), e.Extension()})
        total += s.toUtf8().size();
    if (total < 0 ||
        (computedExtension && !e.Extension().isEmpty() && !e.Extension().startsWith('.')))
        std::abort();
}

// Paths are resolved against a folder that does not exist, so nothing on disk matters.
inline const QString FuzzFolder = QStringLiteral("/nonexistent-orvessa-fuzz/");
