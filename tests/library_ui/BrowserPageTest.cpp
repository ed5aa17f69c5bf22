// The library window's Browser page against a loopback HTTP server: nothing of Qt WebEngine
// is loaded before the page is shown; then home page, navigation, back and forward, the
// address history and its completion, a refused pop-up, and an online service added from the
// address bar that is there again after a restart.
#include "AppPaths.h"
#include "BrowserPageApi.h"
#include "BrowserTab.h"
#include "CommonProc.h"
#include "IniFile.h"
#include "SkinIcons.h"
#include "TMediaLibrary.h"
#include "WaitUntil.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class TBrowserEnv : public ::testing::Environment {
public:
    void SetUp() override {
        Home = std::make_unique<QTemporaryDir>();
        qputenv("ORVESSA_HOME", Home->path().toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Chromium refuses its sandbox as root (CI); the program itself never turns it off.
        if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        static int argc = 1;
        static char name[] = "browser_page_tests";
        static char* argv[] = {name, nullptr};
        App = std::make_unique<QApplication>(argc, argv);
        InitCommon();
    }
    void TearDown() override {
        App.reset();
        Home.reset();
    }
    std::unique_ptr<QTemporaryDir> Home;
    std::unique_ptr<QApplication> App;
};
[[maybe_unused]] const auto* Registered = ::testing::AddGlobalTestEnvironment(new TBrowserEnv);

bool WebEngineMapped() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

class BrowserPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Site.isValid());
        const auto page = [this](const char* name, const QByteArray& body) {
            QFile f(QDir(Site.path()).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<html><head><title>" + QByteArray(name) + "</title></head><body>" + body +
                    "</body></html>");
        };
        page("a.html", "<h1>Page A</h1><a href='b.html'>to b</a>");
        page("b.html", "<h1>Page B</h1>");
        page("popup.html", "<script>window.open('b.html', 'w', 'width=200');</script>Pop");
        const std::string cmd = "cd '" + Site.path().toStdString() +
                                "' && python3 -m http.server --bind 127.0.0.1 0 2>&1 & echo $!; wait";
        Server = popen(cmd.c_str(), "r");
        ASSERT_NE(Server, nullptr);
        ASSERT_EQ(std::fscanf(Server, "%d", &Pid), 1);
        // "Serving HTTP on 127.0.0.1 port N (http://...)"
        char line[512] = {};
        ASSERT_NE(std::fgets(line, sizeof line, Server), nullptr);
        ASSERT_NE(std::fgets(line, sizeof line, Server), nullptr);
        ASSERT_EQ(std::sscanf(std::strstr(line, "port"), "port %d", &Port), 1) << line;
        TIniFile ini = ConfigIni();
        ini.WriteString("MediaLib", "HomeURL", Url("a.html"));
    }
    void TearDown() override {
        Lib.reset();
        if (Pid > 0) kill(Pid, SIGTERM);
        if (Server) pclose(Server);
    }
    QString Url(const char* page) const { return QString("http://127.0.0.1:%1/%2").arg(Port).arg(page); }
    // The library window on its Browser page, the home page (a.html) shown.
    void OpenOnHomePage() {
        Lib = std::make_unique<TMediaLibrary>();
        Lib->show();
        TBrowserTab* tab = Lib->BrowserPage();
        Lib->findChild<QTabWidget*>()->setCurrentIndex(1);
        ASSERT_TRUE(tab->BrowserReady()) << "the browser module did not load";
        ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("a.html"); }, 30s));
    }
    std::unique_ptr<TMediaLibrary> Lib;

    QTemporaryDir Site;
    FILE* Server = nullptr;
    int Pid = 0, Port = 0;
};

} // namespace

TEST_F(BrowserPage, NavigatesKeepsHistoryRefusesPopupsAndKeepsOnlineServices) {
    auto lib = std::make_unique<TMediaLibrary>();
    lib->show();
    QApplication::processEvents();
    TBrowserTab* tab = lib->BrowserPage();
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->BrowserReady());
    EXPECT_FALSE(WebEngineMapped()) << "the library window alone loads no WebEngine";
    EXPECT_EQ(tab->OnlineServices(), DefaultOnlineServices());

    auto* pages = lib->findChild<QTabWidget*>();
    ASSERT_TRUE(pages);
    pages->setCurrentIndex(1);
    ASSERT_TRUE(tab->BrowserReady()) << "the browser module did not load";
    auto* bar = lib->findChild<QLineEdit*>("AdressBar");
    ASSERT_TRUE(bar);
    // The home page opens when the page is first shown.
    ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("a.html"); }, 30s))
        << bar->text().toStdString();
    EXPECT_EQ(bar->text(), Url("a.html"));

    tab->Browser()->NavigateTo(QString("127.0.0.1:%1/b.html").arg(Port)); // no scheme typed
    ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("b.html"); }, 20s));
    auto* back = lib->findChild<QToolButton*>("Backward");
    auto* forward = lib->findChild<QToolButton*>("Forward");
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    ASSERT_TRUE(WaitUntil([&] { return bar->text() == Url("a.html") && forward->isEnabled(); }, 20s));
    forward->click();
    ASSERT_TRUE(WaitUntil([&] { return bar->text() == Url("b.html") && !forward->isEnabled(); }, 20s));
    // One entry per address, most recent first.
    EXPECT_EQ(tab->History().Items(), QStringList({Url("b.html"), Url("a.html")}));

    // Completion from the history.
    QCompleter* completer = bar->completer();
    ASSERT_TRUE(completer);
    completer->setCompletionPrefix(QString("http://127.0.0.1:%1/b").arg(Port));
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), Url("b.html"));

    // A page that opens a window gets none.
    const int windows = int(QApplication::topLevelWidgets().size());
    tab->Browser()->NavigateTo(Url("popup.html"));
    ASSERT_TRUE(WaitUntil([&] { return tab->Browser()->RefusedPopups() >= 1; }, 20s));
    ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("popup.html"); }, 20s));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);

    // "Favorites": the address bar's text (prefixed) becomes an online service...
    bar->setText(QString("127.0.0.1:%1/b.html").arg(Port));
    lib->findChild<QToolButton*>("btnFavorite")->click();
    EXPECT_EQ(bar->text(), Url("b.html"));
    QStringList want = DefaultOnlineServices();
    want << Url("b.html");
    EXPECT_EQ(tab->OnlineServices(), want);
    if (!qEnvironmentVariableIsEmpty("ORVESSA_SHOTS")) {
        lib->resize(900, 560);
        tab->Browser()->NavigateTo(Url("a.html"));
        WaitUntil([&] { return tab->History().Items().value(0) == Url("a.html"); }, 10s);
        lib->grab().save(qEnvironmentVariable("ORVESSA_SHOTS") + "/radio-browser.png");
    }
    // ... and an empty bar is refused.
    QStringList messages;
    tab->Message = [&](const QString& m) { messages << m; };
    bar->clear();
    lib->findChild<QToolButton*>("btnFavorite")->click();
    EXPECT_EQ(messages, QStringList{"You must enter a url."});
    EXPECT_EQ(bar->text(), "http://");


    // Closed and opened again: the services and the history are back.
    ASSERT_TRUE(lib->FormCloseQuery());
    lib.reset();
    auto again = std::make_unique<TMediaLibrary>();
    EXPECT_EQ(again->BrowserPage()->OnlineServices(), want);
    EXPECT_TRUE(again->BrowserPage()->History().Items().contains(Url("popup.html")));
    EXPECT_LE(again->BrowserPage()->History().Items().size(), 10);
}

// The home page from the Home button's menu: the page shown becomes the home page (stored,
// and where Home goes from then on); the built-in one comes back from the same menu.
TEST_F(BrowserPage, HomeButtonMenuSetsTheHomePage) {
    ASSERT_NO_FATAL_FAILURE(OpenOnHomePage());
    const std::unique_ptr<TMediaLibrary>& lib = Lib;
    TBrowserTab* tab = lib->BrowserPage();
    auto* setHome = lib->findChild<QAction*>("SetHomePage");
    auto* defaultHome = lib->findChild<QAction*>("DefaultHomePage");
    ASSERT_TRUE(setHome && defaultHome);
    EXPECT_EQ(setHome->text(), "Set as home page");

    tab->Browser()->NavigateTo(Url("b.html"));
    ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("b.html"); }, 20s));
    setHome->trigger();
    EXPECT_EQ(ConfigIni().ReadString("MediaLib", "HomeURL", {}), Url("b.html"));
    EXPECT_EQ(TBrowserTab::HomeUrl(), Url("b.html"));
    tab->Browser()->NavigateTo(Url("a.html"));
    ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("a.html"); }, 20s));
    lib->findChild<QToolButton*>("Home")->click();
    ASSERT_TRUE(WaitUntil([&] { return tab->History().Items().value(0) == Url("b.html"); }, 20s));
    if (!qEnvironmentVariableIsEmpty("ORVESSA_SHOTS")) {
        const QString shots = qEnvironmentVariable("ORVESSA_SHOTS");
        lib->resize(900, 560);
        WaitUntil([] { return false; }, 500ms);
        lib->grab().save(shots + "/devices2-browser-home.png");
        QMenu* menu = lib->findChild<QToolButton*>("Home")->menu();
        menu->popup(lib->mapToGlobal(QPoint(600, 40)));
        WaitUntil([] { return false; }, 300ms);
        menu->grab().save(shots + "/devices2-home-menu.png");
        menu->hide();
    }

    defaultHome->trigger();
    EXPECT_EQ(ConfigIni().ReadString("MediaLib", "HomeURL", "(none)"), "(none)");
    EXPECT_EQ(TBrowserTab::HomeUrl(), TBrowserTab::DefaultHomeUrl());
    EXPECT_TRUE(TBrowserTab::DefaultHomeUrl().startsWith("https://"));
}

namespace {
bool Shows(QWidget* w, const QColor& c) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c.rgba()) return true;
    return false;
}
} // namespace

// The tool bar shows the program's icons, not words: each button's icon is one the program
// draws, the address button's follows its state, and all repaint in a new skin colour.
TEST_F(BrowserPage, ToolBarShowsSkinIconsThatFollowTheColour) {
    ASSERT_NO_FATAL_FAILURE(OpenOnHomePage());
    const std::unique_ptr<TMediaLibrary>& lib = Lib;
    auto* address = lib->findChild<QToolButton*>("AddressButton");
    ASSERT_TRUE(WaitUntil([&] { return SkinIcons::IdOf(address) == "refresh"; }, 10s))
        << SkinIcons::IdOf(address).toStdString();
    const std::pair<const char*, const char*> buttons[] = {
        {"Backward", "back"}, {"Forward", "forward"}, {"AddressButton", "refresh"},
        {"Home", "home"},     {"btnFavorite", "favorites"}};
    for (const auto& [name, id] : buttons) {
        SCOPED_TRACE(name);
        auto* b = lib->findChild<QToolButton*>(name);
        ASSERT_TRUE(b);
        EXPECT_EQ(SkinIcons::IdOf(b), id);
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->toolTip().isEmpty());
        EXPECT_FALSE(b->icon().pixmap(QSize(21, 21)).isNull());
    }
    // Typing an address turns the button back into "go".
    auto* bar = lib->findChild<QLineEdit*>("AdressBar");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(bar, &key);
    EXPECT_EQ(SkinIcons::IdOf(address), "go");
    EXPECT_EQ(address->toolTip(), "Go");

    for (const QColor& c : {QColor(200, 0, 0), QColor(0, 0, 200)}) {
        SkinIcons::SetColor(c);
        QApplication::processEvents();
        for (const char* name : {"AddressButton", "Home", "btnFavorite"})
            EXPECT_TRUE(Shows(lib->findChild<QToolButton*>(name), c)) << name << " " << c.name().toStdString();
    }
    EXPECT_FALSE(Shows(lib->findChild<QToolButton*>("Home"), QColor(200, 0, 0)));
    SkinIcons::SetColor(Qt::gray);
}
