#pragma once
// Reads an entry's length and tags for the background tag readers: MP3, Ogg Vorbis and FLAC
// from their headers (QuickTagReader), everything else through the engine and its tag add-on.
// Safe to call from a worker thread.

#include "DisplayTag.h"

std::optional<TTagReadResult> ReadTagsThroughEngine(const QString& path);
// Always through a decode channel and the tag add-on.
std::optional<TTagReadResult> ReadTagsWithEngine(const QString& path);

#include "TagEditorLogic.h"

// A module's name, message, instrument and sample names, for the tag editor; false when the
// engine's module loader does not take the file.
bool ReadModuleTagsThroughEngine(const QString& file, TModuleTags& tags);
