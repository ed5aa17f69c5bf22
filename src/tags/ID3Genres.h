#pragma once
// The ID3v1 genre table: 148 names, index 0 to 147, shared by the tag classes and the
// editor's genre list.

#include <QString>

constexpr int MaxMusicGenres = 148;
extern const char* const MusicGenre[MaxMusicGenres];
// The name for an index, empty for an index outside the table.
QString GenreName(int index);
