/*
 * Builds the frame every skinned window shares: a column with 1-pixel margins holding a 20-pixel
 * title panel, the content area and an optional size grip. The title panel's mouse events are
 * filtered here to drag the window, first through the snapping drag, then the system move, then by
 * hand. Texts are translated on the first show and after each language change. Placement is read
 * from and written to config.ini as four integers per section.
 */
#include "TSkinnedForm.h"
#include "TDataModule1.h"
#include "SkinIcons.h"
#include "IniFile.h"
#include "Languages.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

TSkinnedForm::TSkinnedForm(const TOptions& o, QWidget* parent)
    : QWidget(parent),
      languageSection_(o.languageSection.isEmpty() ? o.objectName : o.languageSection),
      neverTranslated_(o.neverTranslated) {
    setObjectName(o.objectName);
    connect(&TLanguages::instance(), &TLanguages::LanguageChanged, this,
            &TSkinnedForm::ApplyLanguage);
    setWindowTitle(o.title);
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (o.stayOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    ApplySkinToWindow(this);
    resize(o.designSize);
    // An empty minimum means the design size, so a window made with {400,387} and no minimum
    // cannot shrink below that size.
    setMinimumSize(o.minimumSize.isEmpty() ? o.designSize : o.minimumSize);
    if (!o.maximumSize.isEmpty()) setMaximumSize(o.maximumSize);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    topPanel_ = new QWidget(this);
    topPanel_->setObjectName("TopPanel");
    topPanel_->setFixedHeight(20);
    topPanel_->installEventFilter(this);
    auto* top = new QHBoxLayout(topPanel_);
    top->setContentsMargins(6, 0, 2, 0);
    titleLabel_ = new QLabel(o.title, topPanel_);
    titleLabel_->setObjectName("lblCaption");
    // Presses on the caption fall through to the panel, so the title text drags the window too.
    titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(titleLabel_);
    top->addStretch();
    if (o.hideButton) {
        hideButton_ = new QToolButton(topPanel_);
        hideButton_->setObjectName(o.objectName + "_Hide");
        SkinIcons::Set(hideButton_, "Hide");
        hideButton_->setAutoRaise(true);
        // The window is hidden, not closed, so neither closeEvent nor FormCloseQuery runs.
        connect(hideButton_, &QToolButton::clicked, this, &QWidget::hide);
        top->addWidget(hideButton_);
    }
    outer->addWidget(topPanel_);

    content_ = new QWidget(this);
    content_->setObjectName("Content");
    outer->addWidget(content_, 1);

    if (o.sizeGrip) {
        resizer_ = new QSizeGrip(this);
        resizer_->setObjectName("Resizer");
        outer->addWidget(resizer_, 0, Qt::AlignBottom | Qt::AlignRight);
    }
}

// Subclass texts are set first, then the window goes through TranslateWindow with its section and
// its neverTranslated_ list.
void TSkinnedForm::ApplyLanguage() {
    RetranslateTexts();
    TLanguages::instance().TranslateWindow(this, languageSection_, neverTranslated_);
}

void TSkinnedForm::SetTitle(const QString& title) {
    titleLabel_->setText(title);
    setWindowTitle(title);
}

void TSkinnedForm::SetPauseKey(std::function<void()> pauseResume) {
    // A window shortcut: line edits claim printable keys before shortcuts are looked up.
    auto* key = new QShortcut(QKeySequence(Qt::Key_Space), this);
    key->setObjectName("PauseKey");
    key->setContext(Qt::WindowShortcut);
    // The function is moved into the lambda; if it is empty, Space does nothing.
    connect(key, &QShortcut::activated, this, [f = std::move(pauseResume)] {
        if (f) f();
    });
}

bool TSkinnedForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == topPanel_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Other buttons fall through to the default handling and start no drag.
            if (me->button() != Qt::LeftButton) break;
            // A snapping window is moved by hand, so that it can rest on edges; otherwise
            // the window manager moves it where it can, and by hand elsewhere.
            if (snapDrag_.Begin(this, me->globalPosition().toPoint())) return true;
            // startSystemMove returns false where the platform cannot move the window itself, and
            // the drag then falls back to moving by hand.
            if (windowHandle() && windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            // Keeps the grab point under the cursor. Pressing at (105,210) on a window at
            // (100,200) stores (5,10), and a move to (300,400) places the window at (295,390).
            dragOffset_ = me->globalPosition().toPoint() - frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (snapDrag_.Active()) {
                snapDrag_.Move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            if (dragging_) {
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            snapDrag_.End();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSkinnedForm::showEvent(QShowEvent* event) {
    // Translation and the monitor check run once, on the first show, after subclasses have built
    // their controls.
    if (WindowIsFirstShown) {
        ApplyLanguage();
        WindowIsFirstShown = false;
        KeepFormOnMonitor(this);
    }
    QWidget::showEvent(event);
}

void TSkinnedForm::closeEvent(QCloseEvent* event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TSkinnedForm::LoadPlacement(const QString& section, QSize defaultSize,
                                 TPlacementDefault defaultTop, TPlacementDefault defaultLeft) {
    const TIniFile ini = ConfigIni();
    const QSize size(ini.ReadInteger(section, "Width", defaultSize.width()),
                     ini.ReadInteger(section, "Height", defaultSize.height()));
    // The stored size never goes below the minimum size.
    resize(size.expandedTo(minimumSize()));
    const QSize screen = ScreenSize();
    // The default geometry uses the design size, not the stored one. A defaultSize of 300x200 with
    // a 400x320 minimum gives a 400x320 rectangle placed by the two functions.
    const QSize designed = defaultSize.expandedTo(minimumSize());
    DefaultGeometry = QRect(QPoint(defaultLeft(screen, designed), defaultTop(screen, designed)),
                            designed);
    // Missing Left and Top keys are worked out from the size just read.
    move(ini.ReadInteger(section, "Left", defaultLeft(screen, size)),
         ini.ReadInteger(section, "Top", defaultTop(screen, size)));
}

void TSkinnedForm::SavePlacement(const QString& section) {
    TIniFile ini = ConfigIni();
    ini.WriteInteger(section, "Width", width());
    ini.WriteInteger(section, "Height", height());
    ini.WriteInteger(section, "Top", y());
    ini.WriteInteger(section, "Left", x());
}
