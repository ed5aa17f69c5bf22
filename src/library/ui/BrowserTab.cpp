#include "BrowserTab.h"
#include "BandPanel.h"
#include "LibraryLayout.h"

#include "AppPaths.h"
#include "BrowserPageApi.h"
#include "IniFile.h"
#include "Log.h"
#include "RadioLang.h"
#include "SkinIcons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPushButton>
#include <QVBoxLayout>

// Qt's own setter of the context every GL context shares with; exported by Qt Gui.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
// Qt WebEngine draws through a context shared with Qt's global one. Asking Qt to make that
// context when the application starts would load the GL driver (about 60 MB) into every run,
// so it is made here, the first time the browser is wanted, before the module is loaded.
void EnsureSharedGlContext() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (QOpenGLContext::globalShareContext()) return;
    // Set even when no GL is at hand (the offscreen platform): WebEngine then draws in
    // software, and without any share context it would not start at all.
    auto* context = new QOpenGLContext(qApp);
    if (!context->create()) LogDebug("Browser: no OpenGL context; the page draws in software");
    qt_gl_set_global_share_context(context);
}

const QString kHomeDefault = QStringLiteral("https://duckduckgo.com/");

// One online service: the address as caption and hint; a click anywhere opens it.
class TOnlineServicesBtn : public QFrame {
public:
    TOnlineServicesBtn(const QString& url, std::function<void()> open) : Open(std::move(open)) {
        setObjectName("OnlineServicesBtn");
        setFixedHeight(36);
        setFrameShape(QFrame::StyledPanel);
        setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(4, 2, 4, 2);
        ServiceName = new QLabel(url, this);
        ServiceName->setObjectName("ServiceName");
        ServiceName->setToolTip(url);
        ServiceName->setTextFormat(Qt::PlainText);
        ServiceName->setMinimumWidth(20);
        auto* del = new QPushButton("Delete", this);
        del->setObjectName("btnDelete");
        h->addWidget(ServiceName, 1);
        h->addWidget(del);
        MyUrl = url;
    }
    QString RetUrl() const { return MyUrl; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Open();
    }

private:
    QString MyUrl;
    QLabel* ServiceName = nullptr;
    std::function<void()> Open;
};
} // namespace

TBrowserTab::TBrowserTab(QWidget* host, QVBoxLayout* band, std::function<void()> showPage)
    : QObject(host), Host(host), Band(band), ShowPage(std::move(showPage)) {
    if (!Host->layout()) new QVBoxLayout(Host);
    Host->layout()->setContentsMargins(0, 0, 0, 0);
    ModuleFile = QDir(QCoreApplication::applicationDirPath()).filePath("orvessa_browser");
    Disabled = qEnvironmentVariableIsSet("ORVESSA_NO_BROWSER_PAGE");
    sizeBand();
    if (Disabled) return;
    const TIniFile ini(FavoriteUrlsFile());
    UrlHistory.Load(ini);
    for (const QString& url : LoadOnlineServices(ini)) CreateOnlineServicesButton(url);
}

TBrowserTab::~TBrowserTab() {
    if (Disabled) return;
    TIniFile ini(FavoriteUrlsFile());
    UrlHistory.Save(ini);
}

QString TBrowserTab::HomeUrl() {
    const QString v = ConfigIni().ReadString("MediaLib", "HomeURL", {}).trimmed();
    return v.isEmpty() ? kHomeDefault : v;
}

QString TBrowserTab::DefaultHomeUrl() {
    return kHomeDefault;
}

QString TBrowserTab::SetHomeUrl(const QString& url) {
    TIniFile ini = ConfigIni();
    const QString v = url.trimmed();
    if (v.isEmpty()) ini.DeleteKey("MediaLib", "HomeURL");
    else ini.WriteString("MediaLib", "HomeURL", v);
    return HomeUrl();
}

bool TBrowserTab::createBrowser() {
    if (Page) return true;
    if (Tried || Disabled) return false;
    Tried = true;
    EnsureSharedGlContext();
    // The module sits beside the program; Qt WebEngine is loaded with it, not before.
    QLibrary lib(ModuleFile);
    auto create = reinterpret_cast<TCreateBrowserPage>(lib.resolve(kCreateBrowserPageSymbol));
    TBrowserHost host;
    host.HomeUrl = HomeUrl();
    host.ProfileFolder = AppDir + "WebViewData";
    host.History = [this] { return UrlHistory.Items(); };
    host.Visited = [this](const QString& url) { UrlHistory.Add(url); };
    host.AddOnlineService = [this](const QString& url) {
        CreateOnlineServicesButton(url);
        // The band opens to show the new button.
        for (QWidget* w = Band->parentWidget(); w; w = w->parentWidget())
            if (auto* box = qobject_cast<TBandPanel*>(w)) {
                box->setExpanded(box->indexOf(Band->parentWidget()), true);
                break;
            }
    };
    host.SetHomeUrl = [](const QString& url) { return SetHomeUrl(url); };
    host.SetIcon = [](QAbstractButton* button, const QString& id) { SkinIcons::Set(button, id); };
    host.Message = [this](const QString& text) {
        if (Message)
            Message(text);
        else
            QMessageBox::warning(Host, Host->window()->windowTitle(), text);
    };
    Page = create ? create(Host, &host) : nullptr;
    if (!Page) {
        LogDebug("Browser: " + (create ? QStringLiteral("Qt WebEngine did not start") : lib.errorString()));
        Failure = new QLabel(LangText(SBrowserNotInstalled).replace("\r\n", "\n"), Host);
        Failure->setObjectName("BrowserFailure");
        Failure->setAlignment(Qt::AlignCenter);
        Failure->setWordWrap(true);
        Host->layout()->addWidget(Failure);
        return false;
    }
    Host->layout()->addWidget(Page->Widget());
    return true;
}

void TBrowserTab::PageShown() {
    if (createBrowser()) Page->Shown();
}

void TBrowserTab::NavigateTo(const QString& url) {
    if (ShowPage) ShowPage();
    if (createBrowser()) Page->NavigateTo(url);
}

void TBrowserTab::CreateOnlineServicesButton(const QString& url) {
    if (Disabled) return;
    auto* button = new TOnlineServicesBtn(url, [this, url] { NavigateTo(url); });
    // Deferred, so that the button is not freed inside its own click.
    QPointer<QWidget> guard(button);
    connect(button->findChild<QPushButton*>("btnDelete"), &QPushButton::clicked, this, [this, guard] {
        QMetaObject::invokeMethod(this, [this, guard] { if (guard) deleteButton(guard); },
                                  Qt::QueuedConnection);
    });
    // Before the band's closing stretch.
    Band->insertWidget(std::max(0, Band->count() - 1), button);
    Buttons << guard;
    sizeBand();
}

void TBrowserTab::deleteButton(QWidget* button) {
    Buttons.removeAll(button);
    button->hide();
    button->deleteLater();
    sizeBand();
}

void TBrowserTab::sizeBand() {
    if (QWidget* band = Band->parentWidget()) band->setFixedHeight(ButtonBandHeight(int(Buttons.size())));
}

QStringList TBrowserTab::OnlineServices() const {
    QStringList urls;
    for (int i = 0; i < Band->count(); ++i)
        if (auto* b = dynamic_cast<TOnlineServicesBtn*>(Band->itemAt(i)->widget()))
            if (Buttons.contains(b)) urls << b->RetUrl();
    return urls;
}

void TBrowserTab::SaveOnlineServices() {
    TIniFile ini(FavoriteUrlsFile());
    ::SaveOnlineServices(ini, OnlineServices());
}
