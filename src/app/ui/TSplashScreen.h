#pragma once
// The small window shown while the long-lived windows are created.

#include <QWidget>

class QLabel;
class QProgressBar;

class TSplashScreen : public QWidget {
    Q_OBJECT
public:
    TSplashScreen();
    // Sets the gauge and the step text, repaints at once and lets pending events run.
    void UpdateInfos(const QString& monTexte, int progress);

    QLabel* SplashPanel;
    QProgressBar* ProgressBar;
    QLabel* lblInfos;
};
