// The Browser page: tool bar (back, forward, the address bar with its go/stop/refresh
// button, home, favourites), the view and a status bar with the load progress. Pages get no
// pop-up windows, no permissions and no downloads.

#include "BrowserPageApi.h"
#include "FavoriteUrls.h"
#include "RadioLang.h"

#include <QCompleter>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The address button's three faces; its click acts on State: Go opens the typed text, Stop halts
// the load, Refresh reloads.
enum TAddressBarState { StateGo = 1, StateStop = 2, StateRefresh = 3 };

// Denies every feature permission, rejects full-screen requests and counts, in an int it does not
// own, each window it is asked for.
class TRefusingPage : public QWebEnginePage {
public:
    // refused must outlive the page; the view, which is the page's parent, is deleted first in the
    // destructor.
    TRefusingPage(QWebEngineProfile* profile, QObject* parent, int* refused)
        : QWebEnginePage(profile, parent), Refused(refused) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature f) {
                    setFeaturePermission(origin, f, QWebEnginePage::PermissionDeniedByUser);
                });
        // Rejected, so the page stays inside the view.
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
    }

protected:
    // No window for pop-ups: the request is handled by giving none.
    QWebEnginePage* createWindow(WebWindowType) override {
        // Null gives the link or script no window; the count feeds RefusedPopups.
        ++*Refused;
        return nullptr;
    }

private:
    int* Refused;
};

// Owns its profile and view, keeps a copy of the host's values and callbacks, and drives State
// from typing and from the view's load signals.
class TWebBrowserPage : public QWidget, public TBrowserPage {
public:
    TWebBrowserPage(QWidget* parent, const TBrowserHost& host) : QWidget(parent), Host(host) {
        setObjectName("WebBrowserPage");
        // The folder and any missing parents exist before the profile stores data and cache there.
        QDir().mkpath(Host.ProfileFolder);
        Profile = new QWebEngineProfile(QStringLiteral("Orvessa"), this);
        Profile->setPersistentStoragePath(Host.ProfileFolder);
        Profile->setCachePath(QDir(Host.ProfileFolder).filePath("Cache"));
        // Every download offered is cancelled.
        connect(Profile, &QWebEngineProfile::downloadRequested, this,
                [](QWebEngineDownloadRequest* d) { d->cancel(); });
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QHBoxLayout;
        // The words stay as tool tips (and as the faces when the host gives no icons).
        auto tool = [this, bar](const char* name, const QString& text, const char* icon) {
            auto* b = new QToolButton(this);
            b->setObjectName(name);
            b->setText(text);
            b->setToolTip(text);
            if (Host.SetIcon) Host.SetIcon(b, icon);
            bar->addWidget(b);
            return b;
        };
        Backward = tool("Backward", "<", "back");
        Forward = tool("Forward", ">", "forward");
        AdressBar = new QLineEdit(this);
        AdressBar->setObjectName("AdressBar");
        // The address bar takes all spare width.
        bar->addWidget(AdressBar, 1);
        AddressButton = tool("AddressButton", "Go", "go");
        Home = tool("Home", "Home", "home");
        // The home page is set from its button's menu: the page shown, or the built-in one.
        auto* homeMenu = new QMenu(Home);
        SetHome = homeMenu->addAction(LangText(SSetAsHomePage));
        SetHome->setObjectName("SetHomePage");
        DefaultHome = homeMenu->addAction(LangText(SDefaultHomePage));
        DefaultHome->setObjectName("DefaultHomePage");
        Home->setMenu(homeMenu);
        // A click on the button's face still goes home; only the arrow opens the menu.
        Home->setPopupMode(QToolButton::MenuButtonPopup);
        Favorite = tool("btnFavorite", "Favorites", "favorites");
        bar->setSpacing(2);
        v->addLayout(bar);

        View = new QWebEngineView(this);
        View->setObjectName("WebBrowser");
        // Parented to the view, so deleting View deletes the page; it shares the profile and
        // increments Refused.
        View->setPage(new TRefusingPage(Profile, View, &Refused));
        // Scripts may ask for windows; createWindow refuses every one.
        View->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
        v->addWidget(View, 1);
        auto* status = new QHBoxLayout;
        StatusText = new QLabel(this);
        StatusText->setObjectName("StatusText");
        WebProgress = new QProgressBar(this);
        WebProgress->setObjectName("WebProgress");
        // Fixed width beside the stretching status text; at rest it shows 0 of 0 to 100, with no
        // text.
        WebProgress->setFixedWidth(150);
        WebProgress->setRange(0, 100);
        WebProgress->setValue(0);
        WebProgress->setTextVisible(false);
        status->addWidget(StatusText, 1);
        status->addWidget(WebProgress);
        v->addLayout(status);

        // Starts from the host's history and is replaced after each successful load; matching
        // ignores case.
        Completion = new QStringListModel(this);
        auto* completer = new QCompleter(Completion, this);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        AdressBar->setCompleter(completer);
        Completion->setStringList(Host.History ? Host.History() : QStringList());

        Backward->setEnabled(false);
        Forward->setEnabled(false);
        setState(StateGo);
        // textEdited fires only on user typing, not on setText, so a click then opens the typed
        // text instead of reloading.
        connect(AdressBar, &QLineEdit::textEdited, this, [this] { setState(StateGo); });
        // Also fires on Return with focus kept; only focus leaving returns the button to Refresh,
        // dropping a pending Go.
        connect(AdressBar, &QLineEdit::editingFinished, this, [this] {
            if (!AdressBar->hasFocus()) setState(StateRefresh);
        });
        connect(AdressBar, &QLineEdit::returnPressed, this, [this] { NavigateTo(AdressBar->text()); });
        connect(AddressButton, &QToolButton::clicked, this, [this] {
            if (State == StateGo) NavigateTo(AdressBar->text());
            else if (State == StateStop) View->stop();
            else View->reload();
        });
        connect(Backward, &QToolButton::clicked, View, &QWebEngineView::back);
        connect(Forward, &QToolButton::clicked, View, &QWebEngineView::forward);
        // Host.HomeUrl follows setHome, so a changed home page is used at once.
        connect(Home, &QToolButton::clicked, this, [this] { NavigateTo(Host.HomeUrl); });
        connect(Favorite, &QToolButton::clicked, this, [this] { favoriteClick(); });
        connect(SetHome, &QAction::triggered, this, [this] {
            const QString current = View->url().toString();
            // A blank view leaves the home page as it was.
            if (current.isEmpty() || current.compare("about:blank", Qt::CaseInsensitive) == 0) return;
            setHome(current);
        });
        connect(DefaultHome, &QAction::triggered, this, [this] { setHome(QString()); });
        connect(View, &QWebEngineView::loadStarted, this, [this] {
            WebProgress->setRange(0, 0); // marquee while it loads
            setState(StateStop);
        });
        // Only 0 < p < 100 fills the bar: p = 40 shows 40 of 100, while 0 and 100 leave it busy
        // until loadFinished.
        connect(View, &QWebEngineView::loadProgress, this, [this](int p) {
            if (p > 0 && p < 100) {
                WebProgress->setRange(0, 100);
                WebProgress->setValue(p);
            }
        });
        // Runs on success and failure alike; only a successful load is recorded and refreshes the
        // completer's list.
        connect(View, &QWebEngineView::loadFinished, this, [this](bool ok) {
            WebProgress->setRange(0, 100);
            WebProgress->setValue(0);
            setState(StateRefresh);
            Backward->setEnabled(View->history()->canGoBack());
            Forward->setEnabled(View->history()->canGoForward());
            if (ok && Host.Visited) {
                Host.Visited(View->url().toString());
                Completion->setStringList(Host.History());
            }
        });
        connect(View, &QWebEngineView::urlChanged, this, [this](const QUrl& u) {
            // While the user types (focus in the bar, button on Go), the bar keeps its text;
            // otherwise it follows the view, back and forward included.
            if (!AdressBar->hasFocus() || State != StateGo) AdressBar->setText(u.toString());
        });
        // The hovered link and the page title share the label; the last one wins.
        connect(View->page(), &QWebEnginePage::linkHovered, StatusText, &QLabel::setText);
        connect(View, &QWebEngineView::titleChanged, StatusText, &QLabel::setText);
    }

    // The page goes before its profile.
    ~TWebBrowserPage() override { delete View; }

    QWidget* Widget() override { return this; }
    int RefusedPopups() const override { return Refused; }

    // An empty result of BrowserAddress on the trimmed text is ignored; otherwise the bar shows it
    // and QUrl::fromUserInput makes the URL that is loaded.
    void NavigateTo(const QString& url) override {
        const QString address = BrowserAddress(url.trimmed());
        if (address.isEmpty()) return;
        AdressBar->setText(address);
        View->setUrl(QUrl::fromUserInput(address));
    }

    // A loaded address other than about:blank is kept; otherwise the typed text opens, or the home
    // page when that text is empty or about:blank.
    void Shown() override {
        const QString current = View->url().toString();
        if (!current.isEmpty() && current != "about:blank") return;
        const QString typed = AdressBar->text().trimmed();
        NavigateTo(!typed.isEmpty() && typed.compare("about:blank", Qt::CaseInsensitive) != 0
                       ? typed
                       : Host.HomeUrl);
    }

private:
    // The tool tip always names the state; the face is the host's icon, or the word when there are
    // no icons.
    void setState(TAddressBarState s) {
        State = s;
        const QString text = s == StateGo ? "Go" : s == StateStop ? "Stop" : "Refresh";
        AddressButton->setToolTip(text);
        if (Host.SetIcon)
            Host.SetIcon(AddressButton, s == StateGo ? "go" : s == StateStop ? "stop" : "refresh");
        else
            AddressButton->setText(text);
    }
    // The host's answer becomes HomeUrl, so "" yields the built-in page; without a setter nothing
    // changes.
    void setHome(const QString& url) {
        if (Host.SetHomeUrl) Host.HomeUrl = Host.SetHomeUrl(url);
    }
    void favoriteClick() {
        const QString text = WithHttpPrefix(AdressBar->text().trimmed());
        AdressBar->setText(text);
        if (text.compare("http://", Qt::CaseInsensitive) == 0 ||
            text.compare("https://", Qt::CaseInsensitive) == 0) {
            if (Host.Message) Host.Message(LangText(SEnterUrl));
            return;
        }
        if (Host.AddOnlineService) Host.AddOnlineService(text);
    }

    TBrowserHost Host;
    QWebEngineProfile* Profile = nullptr;
    QWebEngineView* View = nullptr;
    QToolButton *Backward = nullptr, *Forward = nullptr, *AddressButton = nullptr, *Home = nullptr,
                *Favorite = nullptr;
    QAction *SetHome = nullptr, *DefaultHome = nullptr;
    QLineEdit* AdressBar = nullptr;
    QLabel* StatusText = nullptr;
    QProgressBar* WebProgress = nullptr;
    QStringListModel* Completion = nullptr;
    TAddressBarState State = StateGo;
    int Refused = 0;
};

} // namespace

// Exported under its unmangled name; a null host gives a null page.
extern "C" Q_DECL_EXPORT TBrowserPage* OrvCreateBrowserPage(QWidget* parent, const TBrowserHost* host) {
    if (!host) return nullptr;
    return new TWebBrowserPage(parent, *host);
}
