// The library window's full screen, offered on the browser page only: the "Maximize" button in
// the title panel or a double click on the panel gives the window the monitor's work area;
// leaving the browser page (or the button again) puts it back where it was.
#include "TMediaLibrary.h"
#include "SkinIcons.h"
#include "LibraryLang.h"
#include "WindowSnapper.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

void TMediaLibrary::buildFullScreenButton() {
    LibMax = new QToolButton(TopPanel());
    LibMax->setObjectName("Lib_Max");
    LibMax->setAutoRaise(true);
    SkinIcons::Set(LibMax, "Maximize");
    LibMax->setToolTip(LangText(SLibMaximize));
    LibMax->setVisible(false);
    auto* top = static_cast<QBoxLayout*>(TopPanel()->layout());
    // Before the hide button, which sits last.
    top->insertWidget(std::max(0, top->count() - 1), LibMax);
    connect(LibMax, &QToolButton::clicked, this, [this] { MakeFullScreen(!FullScreen); });
    TopPanel()->installEventFilter(this);
    connect(Pages, &QTabWidget::currentChanged, this, [this](int) {
        const bool browser = Pages->currentIndex() == 1;
        LibMax->setVisible(browser);
        if (!browser && FullScreen) MakeFullScreen(false);
    });
}

bool TMediaLibrary::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TopPanel() && event->type() == QEvent::MouseButtonDblClick &&
        Pages->currentIndex() == 1) {
        MakeFullScreen(!FullScreen);
        return true;
    }
    return TSkinnedForm::eventFilter(watched, event);
}

void TMediaLibrary::MakeFullScreen(bool on) {
    if (on == FullScreen) return;
    FullScreen = on;
    if (on) {
        WindowSnap::SetSnapping(this, false);
        OriScreenSize = geometry();
        const QScreen* s = screen();
        if (s) setGeometry(s->availableGeometry());
    } else {
        setGeometry(OriScreenSize);
        WindowSnap::SetSnapping(this, true);
        WindowSnap::ReAlign();
    }
}
