#pragma once
// Reads an entry's length and tags through the engine and its tag add-on, for the background
// tag readers. Safe to call from a worker thread.

#include "DisplayTag.h"

std::optional<TTagReadResult> ReadTagsThroughEngine(const QString& path);
