#pragma once
// What the library window and the browser module (loaded the first time the Browser page is
// shown, so that Qt WebEngine costs nothing before) know of each other. No WebEngine type
// appears here.

#include <QString>
#include <QStringList>
#include <functional>

class QAbstractButton;
class QWidget;

struct TBrowserHost {
    QString HomeUrl;
    QString ProfileFolder; // the browser's storage, under the data folder
    // The address history (most recent first) and how a visited address is recorded.
    std::function<QStringList()> History;
    std::function<void(const QString& url)> Visited;
    // "Favorites": the address bar's text becomes an online-service button.
    std::function<void(const QString& url)> AddOnlineService;
    std::function<void(const QString& text)> Message;
    // Makes an address the home page ("" for the built-in one); answers the home page now.
    std::function<QString(const QString& url)> SetHomeUrl;
    // Gives a tool-bar button the program's icon of that id, in the skin's colour and repainted
    // when it changes; without it the buttons keep their words.
    std::function<void(QAbstractButton* button, const QString& id)> SetIcon;
};

class TBrowserPage {
public:
    virtual ~TBrowserPage() = default;
    virtual QWidget* Widget() = 0;
    // Opens an address ("http://" in front when it has no scheme); "" is ignored.
    virtual void NavigateTo(const QString& url) = 0;
    // The page became visible: opens the address bar's text or the home page when empty.
    virtual void Shown() = 0;
    // Pop-up windows the pages asked for (all refused), for the window's tests.
    virtual int RefusedPopups() const = 0;
};

// The module's one entry point; null when Qt WebEngine cannot start.
using TCreateBrowserPage = TBrowserPage* (*)(QWidget* parent, const TBrowserHost* host);
inline constexpr const char* kCreateBrowserPageSymbol = "OrvCreateBrowserPage";
