#pragma once
// A source of drive notices the test drives by hand.
#include "DriveNotices.h"

class TFakeDriveSource : public TDriveSource {
public:
    QStringList Roots() const override { return Attached; }
    void Attach(const QString& root) {
        Attached << root;
        emit DriveChanged(root, true);
    }
    void Detach(const QString& root) {
        Attached.removeAll(root);
        emit DriveChanged(root, false);
    }

private:
    QStringList Attached;
};
