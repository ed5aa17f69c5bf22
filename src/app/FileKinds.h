#pragma once
// What a path names, judged by its extension against the extension lists (or, for a URL,
// by its form).

#include <QString>

bool IsPlaylistFile(const QString& path);
bool IsAudioFile(const QString& path);
bool IsVideoFile(const QString& path);
bool IsDvdFile(const QString& path);
bool IsArchiveFile(const QString& path);
bool IsSupportedFile(const QString& path);
bool IsUrl(const QString& text);
