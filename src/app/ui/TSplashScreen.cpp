/*
 * A fixed 272x119 splash window showing the application name and version, a percent gauge and a
 * step text. UpdateInfos is its only way to change the gauge and the text.
 */
#include "TSplashScreen.h"
#include "CommonProc.h"
#include "LangConsts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TSplashScreen::TSplashScreen() : QWidget(nullptr) {
    setObjectName("SplashScreen");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(272, 119);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    auto* layout = new QVBoxLayout(this);
    SplashPanel = new QLabel(LangText(SApplicationName) + " " + AppVersion, this);
    SplashPanel->setObjectName("SplashPanel");
    SplashPanel->setAlignment(Qt::AlignCenter);
    QFont f = SplashPanel->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    SplashPanel->setFont(f);
    layout->addWidget(SplashPanel, 1);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setFormat("%p%");
    layout->addWidget(ProgressBar);
    lblInfos = new QLabel(this);
    lblInfos->setObjectName("lblInfos");
    layout->addWidget(lblInfos);
}

void TSplashScreen::UpdateInfos(const QString& monTexte, int progress) {
    ProgressBar->setValue(progress);
    lblInfos->setText(monTexte);
    repaint();
    // Repaints at once, then runs all pending events, user input included, unlike the playlist
    // saver's call.
    QApplication::processEvents();
}
