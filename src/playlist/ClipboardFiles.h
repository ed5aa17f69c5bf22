#pragma once
// Files on the clipboard the way Linux file managers paste them: text/uri-list, the GNOME
// copied-files form and plain text, one file per line.

#include <QStringList>

class QMimeData;

// A new mime data object for files (absolute paths or URLs); the caller owns it.
QMimeData* MakeFileListMimeData(const QStringList& files);
// Puts the files on the system clipboard; nothing happens for an empty list. Needs a
// running QGuiApplication.
void CopyFilesToClipboard(const QStringList& files);
