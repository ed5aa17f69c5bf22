/*
 * Gives CdDriveList's drive names as QStrings via FileNameFromBytes, whether any drive exists, and
 * a device's position in that list.
 */
#include "CdDrives.h"
#include "CdDriveList.h"
#include "FileNames.h"

QStringList CdDrives() {
    QStringList drives;
    for (const std::string& d : CdDriveList())
        drives << FileNameFromBytes(QByteArray::fromStdString(d));
    return drives;
}

bool HasCdDrive() {
    return !CdDriveList().empty();
}

int CdDriveIndex(const QString& device) {
    return int(CdDrives().indexOf(device));
}
