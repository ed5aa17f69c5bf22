#pragma once
// The library window's Browser page and its "Online services" band. The browser itself lives
// in a module loaded when the page is first shown; the band's buttons, the address history
// and the online services are kept here and saved in the favourites file.

#include "FavoriteUrls.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;
class QWidget;
class TBrowserPage;

class TBrowserTab : public QObject {
    Q_OBJECT
public:
    // host: the Browser page's container; band: the "Online services" band's layout.
    // showPage: brings the Browser page to the front.
    TBrowserTab(QWidget* host, QVBoxLayout* band, std::function<void()> showPage);
    ~TBrowserTab() override; // writes the history

    // The Browser page is shown: the browser is made on the first time.
    void PageShown();
    // Opens an address on the Browser page (making the browser when needed).
    void NavigateTo(const QString& url);
    void CreateOnlineServicesButton(const QString& url);
    // At the window's close: the buttons' addresses in band order.
    void SaveOnlineServices();
    QStringList OnlineServices() const;
    bool BrowserReady() const { return Page != nullptr; }
    TBrowserPage* Browser() const { return Page; }
    const TUrlHistory& History() const { return UrlHistory; }
    // The home page: the setting "HomeURL" of the library's section, else the built-in one.
    static QString HomeUrl();
    static QString DefaultHomeUrl();
    // Stores the home page ("" goes back to the built-in one); answers the home page now.
    static QString SetHomeUrl(const QString& url);
    // The browser module's file; tests point it elsewhere.
    QString ModuleFile;
    // How messages are shown (a message box unless replaced).
    std::function<void(const QString&)> Message;

private:
    bool createBrowser();
    void deleteButton(QWidget* button);
    // The band's expanded height follows its number of buttons.
    void sizeBand();

    QWidget* Host;
    QVBoxLayout* Band;
    std::function<void()> ShowPage;
    TUrlHistory UrlHistory;
    TBrowserPage* Page = nullptr; // owned through its widget, a child of Host
    QLabel* Failure = nullptr;
    bool Tried = false;
    // ORVESSA_NO_BROWSER_PAGE set: the page stays empty and nothing of it is read or written
    // (to measure what the page costs a window that never shows it).
    bool Disabled = false;
    QList<QPointer<QWidget>> Buttons;
};
