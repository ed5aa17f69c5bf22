#include "TPlaylist.h"
#include "CommonProc.h"
#include "USingleInst.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

TPlaylist::TPlaylist(const QStringList& commandLineParams)
    : TSkinnedForm({"Playlist", "Playlist", {400, 170}, {400, 170}, {}, true, true, false}) {
    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(2, 2, 2, 2);
    auto* list = new QListWidget(Content());
    list->setObjectName("lbPlaylist");
    layout->addWidget(list);
    LoadPlacement(
        "Playlist", {400, 170},
        [](QSize screen, QSize w) { return screen.height() / 2 - w.height() + 170; },
        [](QSize screen, QSize w) { return screen.width() / 2 - w.width(); });
    SingleInstance().fOnProcessParam = [this](const QString& p) { ProcessParam(p); };
    for (const QString& p : commandLineParams)
        ProcessParam(p);
}

void TPlaylist::ProcessParam(const QString& param) {
    ReceivedParams << param;
    if (auto* list = findChild<QListWidget*>("lbPlaylist")) list->addItem(param);
    LogDebug("Playlist: parameter " + param);
}

bool TPlaylist::FormCloseQuery() {
    SavePlacement("Playlist");
    LogDebug("Closed Playlist");
    return true;
}
