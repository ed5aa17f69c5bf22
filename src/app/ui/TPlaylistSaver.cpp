/*
 * A frameless, always-on-top progress window for saving lists, kept to one instance by a guarded
 * pointer. ShowPlaylistSaver makes or reuses it, and HidePlaylistSaver deletes it. The setters
 * repaint at once instead of waiting for the event loop.
 */
#include "TPlaylistSaver.h"
#include "LangConsts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

// QPointer becomes null on delete, so the next Show builds a new window, and a repeated Hide
// deletes null, which does nothing.
static QPointer<TPlaylistSaver> saver;

TPlaylistSaver::TPlaylistSaver() : QWidget(nullptr) {
    setObjectName("PlaylistSaver");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(306, 68);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(LangText(SSavingPlaylist), this);
    lblInfo->setObjectName("lblInfo");
    percentSaved = new QProgressBar(this);
    percentSaved->setObjectName("percentSaved");
    percentSaved->setRange(0, 100);
    percentSaved->setFormat("%p%");
    layout->addWidget(lblInfo);
    layout->addWidget(percentSaved);
}

void TPlaylistSaver::SetLabel(const QString& text) {
    lblInfo->setText(text);
    lblInfo->repaint();
}

void TPlaylistSaver::SetProgress(int value) {
    percentSaved->setValue(value);
    percentSaved->repaint();
}

TPlaylistSaver* ShowPlaylistSaver() {
    if (!saver) saver = new TPlaylistSaver;
    saver->show();
    saver->repaint();
    // Lets the show and paint events run while keeping clicks and keys out.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return saver;
}

void HidePlaylistSaver() {
    delete saver.data();
}
