#pragma once
// A borderless skinned window: a title panel that moves the window, an optional hide button,
// a content area, and an optional size grip at the bottom-right corner. Subclasses put their
// controls into Content() and save their own settings in FormCloseQuery.

#include "WindowSnapper.h"

#include <QWidget>
#include <functional>

class QLabel;
class QSizeGrip;
class QToolButton;

class TSkinnedForm : public QWidget {
    Q_OBJECT
public:
    struct TOptions {
        QString objectName; // "Main", "Playlist", ...
        QString title;      // shown in the title panel
        QSize designSize;   // size at creation
        QSize minimumSize;  // (0,0) for the design size
        QSize maximumSize;  // (0,0) for none
        bool hideButton = true;
        bool sizeGrip = true;
        bool stayOnTop = false;
        QString languageSection = {}; // "" for the object name
        QStringList neverTranslated = {};
    };
    explicit TSkinnedForm(const TOptions& options, QWidget* parent = nullptr);

    QWidget* Content() const { return content_; }
    QWidget* TopPanel() const { return topPanel_; }
    QToolButton* HideButton() const { return hideButton_; }
    void SetTitle(const QString& title);

    // Space pauses and resumes from anywhere in the window; a text box keeps the key for
    // typing.
    void SetPauseKey(std::function<void()> pauseResume);

    // Whether the window lets the close go on; windows save their own state here.
    virtual bool FormCloseQuery() { return true; }

    // Window size and position kept in a section of config.ini (keys Width, Height, Top,
    // Left). The size is read first, so the position defaults may use it.
    using TPlacementDefault = std::function<int(QSize screen, QSize window)>;
    void LoadPlacement(const QString& section, QSize defaultSize, TPlacementDefault defaultTop,
                       TPlacementDefault defaultLeft);
    void SavePlacement(const QString& section);
    // The designed place and size, as a fresh settings file gives them; "Reset window
    // layout" puts the window back there. Empty until the window says.
    QRect DefaultPlacement() const { return DefaultGeometry; }
    void SetDefaultPlacement(const QRect& r) { DefaultGeometry = r; }

protected:
    // Called after the current language changed (and once at creation): windows set the
    // texts they build from language constants here.
    virtual void RetranslateTexts() {}
    void ApplyLanguage();

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first time the window is shown it is kept on a monitor.
    bool WindowIsFirstShown = true;

private:
    QWidget* topPanel_;
    QLabel* titleLabel_;
    QToolButton* hideButton_ = nullptr;
    QWidget* content_;
    QSizeGrip* resizer_ = nullptr;
    QPoint dragOffset_;
    QString languageSection_;
    QStringList neverTranslated_;
    bool dragging_ = false;
    TSnapDrag snapDrag_;
    QRect DefaultGeometry;
};
