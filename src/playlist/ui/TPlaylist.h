#pragma once
// The playlist window. Parameters of the command line and of a second start arrive here.

#include "TSkinnedForm.h"

class TPlaylist : public TSkinnedForm {
    Q_OBJECT
public:
    explicit TPlaylist(const QStringList& commandLineParams);
    // One file, folder, playlist or URL to add.
    void ProcessParam(const QString& param);
    bool FormCloseQuery() override;

    // What has been handed to the list so far, in order.
    QStringList ReceivedParams;
};
