// The update button's run against the loopback HTTPS server: the messages, the dialog with
// the change list, and what reaches the desktop's opener.

#include "HttpsTestServer.h"
#include "TUpdateAvailableForm.h"
#include "UpdateFlow.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Global test environment that creates one QApplication before the first test and destroys it
// after the last, so every test in the binary has the application its widgets, modal windows and
// event loops need.
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // argc and argv are static because QApplication keeps references to them for its whole
        // lifetime, which outlasts this call.
        static int argc = 1;
        static char name[] = "update_ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // Resetting here destroys the application after the last test rather than during static
    // destruction.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// The pointer is kept only so the registration runs during static initialisation; the test
// framework owns the environment.
[[maybe_unused]] const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

// Saves a picture of the widget only when the environment variable names a folder; when it is
// unset or empty nothing is written. With name "update-dialog" the file is
// <folder>/assoc-update-dialog.png.
void Shot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("ORVESSA_SHOTS");
    if (dir.isEmpty()) return;
    w.grab().save(QString::fromUtf8(dir) + "/assoc-" + name + ".png");
}

// What the user saw, and what the flow did.
struct TSeen {
    QStringList messages;
    QString dialogMessage, dialogChangelog;
    // Also stops the answering timer from reading and clicking the dialog a second time if it is
    // still the active modal window on a later tick.
    bool dialogShown = false;
    // Every address handed to the flow's Opener, in call order.
    QStringList opened;
    // The address the Completed signal reported; the tests expect it empty when nothing was
    // opened.
    QString completedOpened;
    // Set by the callback passed to Start; if it stays false after the loop, the test fails.
    bool done = false;
};

// Each test gets a running loopback HTTPS server and a shown owner window, which is passed to
// every flow that run() creates.
class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // A server that cannot start ends the test here, with the server's own error text.
        ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
        owner_.resize(300, 200);
        owner_.show();
    }

    // Runs the flow; modal windows are answered as they come: message boxes with OK, the
    // dialog with the given button.
    TSeen run(const QString& address, const char* dialogButton = "btnDownload") {
        TSeen seen;
        TUpdateFlow flow(&owner_);
        flow.Check().SetExtraCaCertificates(server_.Certificates());
        flow.Check().SetOwnVersion("1.2.3.4");
        flow.Check().SetTimeouts(1500, 700);
        // Replacing the opener means no desktop handler is launched; it records the address and
        // reports success.
        flow.Opener = [&](const QUrl& url) {
            seen.opened << url.toString();
            return true;
        };
        // Message boxes and the dialog run their own nested event loops, so they are answered by a
        // timer that polls the active modal widget every 20 ms, not by code placed after Start.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen.messages << box->text();
                box->accept();
            } else if (auto* form = qobject_cast<TUpdateAvailableForm*>(modal)) {
                if (seen.dialogShown) return;
                seen.dialogShown = true;
                seen.dialogMessage = form->lblMessage->text();
                seen.dialogChangelog = form->memoChangelog->toPlainText();
                if (shot_) Shot(*form, shot_);
                // Buttons are looked up by object name: "btnDownload" by default, "btnLater" in
                // one test.
                form->findChild<QPushButton*>(dialogButton)->click();
            }
        });
        answer.start();
        QEventLoop loop;
        QObject::connect(&flow, &TUpdateFlow::Completed, &loop,
                         [&](const TUpdateResult&, const QString& opened) {
                             seen.completedOpened = opened;
                             loop.quit();
                         });
        // The 20 s single shot ends the loop if Completed never arrives, so a stuck flow fails the
        // done check instead of hanging the run.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // While the first check is still running, the second Start must return false.
        EXPECT_TRUE(flow.Start(address, [&] { seen.done = true; }));
        EXPECT_FALSE(flow.Start(address, [] {})) << "a second check while one runs";
        // Runs until Completed or the timeout; the answering timer and the modal windows are
        // serviced inside this loop.
        loop.exec();
        EXPECT_TRUE(seen.done) << "the button would stay disabled";
        return seen;
    }

    THttpsTestServer server_;
    QWidget owner_;
    const char* shot_ = nullptr; // the dialog's picture is taken in one test only
};

TEST_F(UpdateFlow, NewerVersionShowsTheDialogAndOpensTheDownload) {
    server_.Route("/changes.txt", Answer(200, "- Faster start\r\n- <b>not bold</b>\r\n"));
    server_.Route("/Orvessa.INF",
                  Answer(200, "Version=1.2.3.10\nURL_Linux64=https://example.org/orvessa-linux64.tar.xz\n"
                        "URL=https://example.org/other\nURL_WhatsNew=" +
                            server_.Url("/changes.txt").toUtf8() + "\n"));
    shot_ = "update-dialog";
    const TSeen seen = run(server_.Url("/Orvessa.INF"));
    ASSERT_TRUE(seen.dialogShown);
    EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join("|").toStdString();
    EXPECT_EQ(seen.dialogMessage, "Version 1.2.3.10 is available. \nYour version: 1.2.3.4");
    EXPECT_EQ(seen.dialogChangelog, "- Faster start\n- <b>not bold</b>\n");
    EXPECT_EQ(seen.opened, QStringList{"https://example.org/orvessa-linux64.tar.xz"});
    EXPECT_EQ(seen.completedOpened, "https://example.org/orvessa-linux64.tar.xz");
}

TEST_F(UpdateFlow, LaterOpensNothingAndSaysNothingMore) {
    // A bare "2" is newer than 1.2.3.4. With no URL_WhatsNew key, the dialog shows fixed text in
    // place of a change list.
    server_.Route("/Orvessa.INF", Answer(200, "Version=2\nURL=https://example.org/get\n"));
    const TSeen seen = run(server_.Url("/Orvessa.INF"), "btnLater");
    ASSERT_TRUE(seen.dialogShown);
    EXPECT_EQ(seen.dialogChangelog, "Changelog not available");
    EXPECT_TRUE(seen.opened.isEmpty());
    EXPECT_TRUE(seen.messages.isEmpty());
}

// For each link that is neither http nor https, the dialog is still shown, but Opener is never
// called and Completed reports an empty address.
TEST_F(UpdateFlow, OnlyWebDownloadAddressesAreOpened) {
    for (const char* link : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                             "smb://host/share/setup"}) {
        server_.Route("/Orvessa.INF", Answer(200, QByteArray("Version=2\nURL=") + link + "\n"));
        const TSeen seen = run(server_.Url("/Orvessa.INF"));
        EXPECT_TRUE(seen.dialogShown) << link;
        EXPECT_TRUE(seen.opened.isEmpty()) << link;
        EXPECT_EQ(seen.completedOpened, "") << link;
    }
    // Without download keys the description file's own (https) address is the one offered.
    server_.Route("/Orvessa.INF", Answer(200, "Version=2\n"));
    // The description file is served over https from the test server, so its own address passes
    // the same filter and is opened.
    EXPECT_EQ(run(server_.Url("/Orvessa.INF")).opened, QStringList{server_.Url("/Orvessa.INF")});
}

// An equal version gets its own message. A path with no route, a server that never answers, a body
// one byte over kMaxUpdateInfoBytes, and a file without a Version key all get the same failure
// message. In none of these cases is the dialog shown or anything opened.
TEST_F(UpdateFlow, NotNewerAndFailuresSayDifferentThings) {
    server_.Route("/equal.INF", Answer(200, "Version=1.2.3.4\n"));
    server_.Route("/silent.INF", Silent());
    server_.Route("/big.INF", Answer(200, QByteArray(kMaxUpdateInfoBytes + 1, 'v')));
    server_.Route("/no-version.INF", Answer(200, "URL=https://example.org/\n"));
    struct Case {
        const char* path;
        const char* message;
    };
    for (const Case& c : {Case{"/equal.INF", "No new version available."},
                          Case{"/missing.INF", "Could not check for updates."},
                          Case{"/silent.INF", "Could not check for updates."},
                          Case{"/big.INF", "Could not check for updates."},
                          Case{"/no-version.INF", "Could not check for updates."}}) {
        const TSeen seen = run(server_.Url(c.path));
        EXPECT_EQ(seen.messages, QStringList{c.message}) << c.path;
        EXPECT_FALSE(seen.dialogShown) << c.path;
        EXPECT_TRUE(seen.opened.isEmpty()) << c.path;
    }
}

} // namespace
