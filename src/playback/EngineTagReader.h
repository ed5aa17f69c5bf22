#pragma once
// Reads an entry's length and tags through the engine and its tag add-on, for the background
// tag readers. Safe to call from a worker thread.

#include "DisplayTag.h"

std::optional<TTagReadResult> ReadTagsThroughEngine(const QString& path);

#include "TagEditorLogic.h"

// A module's name, message, instrument and sample names, for the tag editor; false when the
// engine's module loader does not take the file.
bool ReadModuleTagsThroughEngine(const QString& file, TModuleTags& tags);
