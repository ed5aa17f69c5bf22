// The Browser page when the browser cannot start: the module missing, a file that is no
// module, or a module whose browser does not start. Each time the page says so, names the
// packages to install, and navigation is ignored; Qt WebEngine is never loaded.
#include "AppPaths.h"
#include "BrowserTab.h"
#include "RadioLang.h"
#include "TMediaLibrary.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(BrowserFailure, ThePageSaysWhyAndNothingBreaks) {
    QTemporaryDir dir;
    const QString garbage = dir.filePath("orvessa_browser.so");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a shared library\n");
    }
    const struct {
        const char* what;
        QString module;
    } cases[] = {{"missing", dir.filePath("no_such_module")},
                 {"not a module", garbage},
                 {"browser does not start", REFUSING_BROWSER_MODULE}};
    QString expected = LangText(SBrowserNotInstalled);
    expected.replace("\r\n", "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaLibrary lib;
        TBrowserTab* tab = lib.BrowserPage();
        ASSERT_TRUE(tab);
        tab->ModuleFile = c.module;
        lib.show();
        auto* pages = lib.findChild<QTabWidget*>();
        ASSERT_TRUE(pages);
        pages->setCurrentIndex(1);
        QApplication::processEvents();
        EXPECT_FALSE(tab->BrowserReady());
        auto* failure = lib.findChild<QLabel*>("BrowserFailure");
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->text(), expected);
        EXPECT_TRUE(failure->text().contains("libqt6webenginecore6"));
        // Navigation asked for anyway (an online service's click) is ignored; the page is
        // not tried again and keeps one message.
        tab->NavigateTo("http://127.0.0.1:9/");
        pages->setCurrentIndex(0);
        pages->setCurrentIndex(1);
        EXPECT_FALSE(tab->BrowserReady());
        EXPECT_EQ(lib.findChildren<QLabel*>("BrowserFailure").size(), 1);
    }
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libQt6WebEngineCore"));
}

} // namespace
