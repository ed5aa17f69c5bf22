#pragma once
// The small progress window shown while lists are saved.

#include <QWidget>

class QLabel;
class QProgressBar;

class TPlaylistSaver : public QWidget {
    Q_OBJECT
public:
    TPlaylistSaver();
    void SetLabel(const QString& text);
    void SetProgress(int value);

    QLabel* lblInfo;
    QProgressBar* percentSaved;
};

// Creates the window once, shows and repaints it.
TPlaylistSaver* ShowPlaylistSaver();
// Destroys it.
void HidePlaylistSaver();
