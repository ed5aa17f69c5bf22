#pragma once
// "Go to Folder": the desktop's file manager opens the file's folder with the file selected.

#include <QString>

class QObject;

// Asks the file manager over the session bus; without a bus, or when no file manager answers,
// the folder opens the ordinary way. The reply is awaited in the background; context owns
// that wait (it ends with context).
void ShowInFolder(const QString& filePath, QObject* context);
