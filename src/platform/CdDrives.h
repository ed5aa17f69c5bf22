#pragma once
// CD and DVD drives, named by their device paths ("/dev/sr0") or, for tests, cue images.
// The numbering is the CD add-on's, so a drive number means the same drive everywhere.

#include <QStringList>

// The optical drives in the system's order.
QStringList CdDrives();
bool HasCdDrive();
// Zero-based position of a drive among the optical drives (exact comparison), -1 if none.
int CdDriveIndex(const QString& device);
