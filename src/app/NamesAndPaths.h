#pragma once
// Names taken from paths, and the small text searches the windows share.

#include <QString>

QString LowerExt(const QString& path);
QString NameWithoutExt(const QString& path);
QString ArtistFromFileName(const QString& path);
QString TitleFromFileName(const QString& path);
QString ResolveRelativePath(const QString& base, const QString& path);
bool StartsWithText(const QString& text, const QString& prefix);
QString TextAfter(const QString& sub, const QString& text);
int CountOccurrences(const QString& sub, const QString& text);
int StrToIntNoHex(const QString& text);
QString UniqueName(const QString& prefix);
