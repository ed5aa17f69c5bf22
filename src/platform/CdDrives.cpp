#include "CdDrives.h"

#include <QCollator>
#include <QDir>

QStringList CdDrives() {
    // The kernel names every SCSI/ATAPI optical drive srN.
    QStringList names =
        QDir("/dev").entryList({"sr*"}, QDir::System | QDir::Files | QDir::Readable |
                                            QDir::Writable | QDir::NoDotAndDotDot);
    if (names.isEmpty())
        names = QDir("/dev").entryList({"sr*"}, QDir::System | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(names.begin(), names.end(), numeric);
    QStringList drives;
    for (const QString& n : names)
        drives << "/dev/" + n;
    return drives;
}

bool HasCdDrive() {
    return !CdDrives().isEmpty();
}

int CdDriveIndex(const QString& device) {
    return int(CdDrives().indexOf(device));
}
