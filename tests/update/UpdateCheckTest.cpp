// The update check's rules (keys, versions, cache buster, addresses) and the check itself
// against a loopback HTTPS server whose certificate is trusted for these tests only.

#include "HttpsTestServer.h"
#include "UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives every test in the run one QCoreApplication, which Qt networking, event loops and QProcess
// need.
class TCoreAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QCoreApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "update_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};
// Registered during static initialization, before the tests run; gtest takes ownership of the
// environment.
[[maybe_unused]] const auto* kEnvironment = ::testing::AddGlobalTestEnvironment(new TCoreAppEnvironment);

TEST(UpdateRules, VersionNumbers) {
    struct Case {
        const char* text;
        quint64 number;
    };
    // Packs four 16-bit parts: v(1, 3, 0, 0) = 1 * 2^48 + 3 * 2^32, so earlier parts always
    // outweigh later ones.
    const auto v = [](quint64 a, quint64 b, quint64 c, quint64 d) {
        return ((a * 65536 + b) * 65536 + c) * 65536 + d;
    };
    const Case cases[] = {
        {"1.2.3.4", v(1, 2, 3, 4)},
        {"1.2.3.10", v(1, 2, 3, 10)},
        {"1.3", v(1, 3, 0, 0)},
        {" 2 . 1 ", v(2, 1, 0, 0)},
        {"1.2.3.4.5", v(1, 2, 3, 4)},
        {"", 0},
        {"0.0.0.-1", 0},          // negative counts 0, never 65535
        {"-1.-1.-1.-1", 0},
        {"1.x.3", v(1, 0, 3, 0)}, // not a number counts 0
        {"1.2beta.3", v(1, 0, 3, 0)},
        {"0x10.1", v(0, 1, 0, 0)},
        {"65536.65537", v(0, 1, 0, 0)}, // modulo 65536
        {"99999999999999999999999.1", v(0, 1, 0, 0)},
        {"65535.65535.65535.65535", v(65535, 65535, 65535, 65535)},
    };
    // Parts past the fourth are dropped, missing ones count 0, and hex counts as not a number.
    // 65536 wraps to 0 and 65537 to 1.
    for (const Case& c : cases) EXPECT_EQ(VersionToNumber(c.text), c.number) << c.text;
    // The comparisons the check makes.
    EXPECT_LT(VersionToNumber("1.2.3.4"), VersionToNumber("1.2.3.10"));
    EXPECT_LT(VersionToNumber("1.2.9.9"), VersionToNumber("1.3"));
    // "-1" counts 0, so these two are equal and neither is less.
    EXPECT_FALSE(VersionToNumber("0.1.0.0") < VersionToNumber("0.1.0.-1"));
}

TEST(UpdateRules, OwnVersionHasFourParts) {
    const QString own = GetOwnVersion();
    // Four dot-separated digit groups whose first two are the build's major and minor version
    // macros.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(own).hasMatch()) << own.toStdString();
    EXPECT_TRUE(own.startsWith(QString("%1.%2.").arg(ORVESSA_VERSION_MAJOR).arg(ORVESSA_VERSION_MINOR)));
}

TEST(UpdateRules, KeyLines) {
    struct Case {
        const char* line;
        const char* key;
        bool match;
        const char* value;
    };
    const Case cases[] = {
        {"Version=1.2", "Version", true, "1.2"},
        {"VERSION=1.2", "Version", true, "1.2"},
        {"  Version=  1.2  ", "Version", true, "1.2"},
        {"\tversion=3\r", "Version", true, "3"},
        {"Version =1.2", "Version", false, ""},  // the key must be followed directly by "="
        {"Version=", "Version", false, ""},      // nothing past the "="
        {"Version=   ", "Version", false, ""},
        {"Versions=1", "Version", false, ""},
        {"URL_WhatsNew=https://x", "URL", false, ""},
        {"URL=https://x/a=b", "URL", true, "https://x/a=b"},
        {"# Version=1", "Version", false, ""},
        {"", "Version", false, ""},
    };
    // The value is only compared on a match. A match requires the key, compared without case,
    // directly followed by "=" and a value that is non-empty after trimming. The value keeps any
    // later "=" signs.
    for (const Case& c : cases) {
        QString value = "untouched";
        EXPECT_EQ(ParseKeyValue(c.line, c.key, &value), c.match) << c.line;
        if (c.match) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

TEST(UpdateRules, DescriptionFileScan) {
    struct Case {
        const char* name;
        QByteArray body;
        const char* version;
        const char* url;
        const char* linux64;
        const char* whatsNew;
    };
    // A 60000-byte line before and after the key must not stop the scan or hide the key.
    const QByteArray hugeLine(60000, 'x');
    const Case cases[] = {
        {"BOM and CRLF", "\xEF\xBB\xBFVersion=2.0\r\nURL=https://a/\r\n", "2.0", "https://a/", "", ""},
        {"BOM before the first key", "\xEF\xBB\xBFURL=https://a/\n", "", "https://a/", "", ""},
        {"lone CR", "Version=3\rURL_WhatsNew=https://w/\r", "3", "", "", "https://w/"},
        {"first non-empty value counts", "Version=\nVersion=  \nVersion=4.1\nVersion=5\n", "4.1", "", "", ""},
        {"keys in any order and case", "url_linux64=https://l/\nURL=https://u/\nversion=1.0.0.7",
         "1.0.0.7", "https://u/", "https://l/", ""},
        {"huge line before", hugeLine + "\nVersion=6\n" + hugeLine, "6", "", "", ""},
        {"binary garbage", QByteArray("\x00\xff\xfe\x01Version=7\x00\n\x80\x81\nVersion=8\n", 28) + "URL=https://z/",
         "8", "https://z/", "", ""},
        {"nothing", "", "", "", "", ""},
    };
    // The explicit length 28 keeps the embedded NUL bytes in the binary case. "Version=7", sharing
    // its line with binary bytes, does not count, so the later "Version=8" does.
    for (const Case& c : cases) {
        const TUpdateInfo info = ScanUpdateInfo(c.body);
        EXPECT_EQ(info.Version, c.version) << c.name;
        EXPECT_EQ(info.Url, c.url) << c.name;
        EXPECT_EQ(info.UrlLinux64, c.linux64) << c.name;
        EXPECT_EQ(info.UrlWhatsNew, c.whatsNew) << c.name;
    }
}

TEST(UpdateRules, CacheBusterAndAddresses) {
    EXPECT_EQ(AddCacheBuster("https://h/Orvessa.INF", 123), "https://h/Orvessa.INF?_=123");
    EXPECT_EQ(AddCacheBuster("https://h/get?f=Orvessa.INF", 9), "https://h/get?f=Orvessa.INF&_=9");
    EXPECT_EQ(AddCacheBuster("https://h/?", 0), "https://h/?&_=0");
    // The one-argument form supplies its own number, only checked to be digits.
    EXPECT_TRUE(QRegularExpression("^https://h/x\\?_=\\d+$").match(AddCacheBuster("https://h/x")).hasMatch());

    struct Case {
        const char* address;
        bool web;
    };
    // Only http and https count, in any letter case and after trimming, and the address must have
    // something after the scheme.
    for (const Case& c : {Case{"https://example.org/get", true}, Case{"http://example.org/", true},
                          Case{"  HTTPS://Example.org/x  ", true}, Case{"file:///etc/passwd", false},
                          Case{"ftp://example.org/", false}, Case{"javascript:alert(1)", false},
                          Case{"https://", false}, Case{"/usr/bin/xterm", false}, Case{"", false},
                          Case{"mailto:a@b.c", false}})
        EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;

    TUpdateInfo info;
    info.Url = "https://u/";
    info.UrlLinux64 = "https://l/";
    // The Linux download is preferred, then URL, then the trimmed address passed in.
    EXPECT_EQ(DownloadAddress(info, "https://i/"), "https://l/");
    info.UrlLinux64.clear();
    EXPECT_EQ(DownloadAddress(info, "https://i/"), "https://u/");
    info.Url.clear();
    EXPECT_EQ(DownloadAddress(info, " https://i/ "), "https://i/");
}

TEST(UpdateRules, ServerTextIsPlain) {
    // The literal is split so "\xBF" and "\x07" end before the following letters, which would
    // otherwise extend the hex escapes. The result drops the BOM and the bell, turns CRLF and lone
    // CR into LF, and keeps the tab.
    EXPECT_EQ(PlainServerText("\xEF\xBB\xBF" "a\r\nb\rc\n\x07" "d\te"), "a\nb\nc\nd\te");
}

// The check against the loopback server.
class UpdateCheckNet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
        // The self-signed certificate is trusted as an extra CA by this check object only.
        check_.SetExtraCaCertificates(server_.Certificates());
        check_.SetOwnVersion("1.2.3.4");
        check_.SetTimeouts(2000, 2000);
    }
    // Runs one check to its result in a local event loop. The connection is made before Start and
    // tested through done, so a result emitted during Start is not missed. The loop is the
    // receiver, so the connection goes with it when run returns and later runs do not call into
    // these dead locals.
    TUpdateResult run(const QString& address) {
        TUpdateResult result;
        QEventLoop loop;
        bool done = false;
        QObject::connect(&check_, &TUpdateCheck::Finished, &loop, [&](const TUpdateResult& r) {
            result = r;
            done = true;
            loop.quit();
        });
        // A 20-second guard quits the loop if no result comes.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        EXPECT_TRUE(check_.Start(address));
        if (!done) loop.exec();
        EXPECT_TRUE(done) << "no result from the check";
        return result;
    }
    THttpsTestServer server_;
    TUpdateCheck check_;
};

TEST_F(UpdateCheckNet, NewerVersionBringsTheChangeList) {
    const QByteArray changes = "Fixed things.\r\nAdded \x01more.\r\n";
    server_.Route("/changes.txt", Answer(200, changes));
    server_.Route("/Orvessa.INF", Answer(200, "Version=1.2.3.10\r\nURL=https://example.org/all\r\n"
                                        "URL_Linux64=https://example.org/linux\r\nURL_WhatsNew=" +
                                            server_.Url("/changes.txt").toUtf8() + "\r\n"));
    const TUpdateResult r = run(server_.Url("/Orvessa.INF"));
    EXPECT_EQ(r.Status, TUpdateResult::TStatus::Newer) << r.Error.toStdString();
    EXPECT_EQ(r.Current, "1.2.3.4");
    EXPECT_EQ(r.Latest, "1.2.3.10");
    EXPECT_EQ(r.Download, "https://example.org/linux");
    // The change list is cleaned of CRs and control bytes, while ChangelogBytes counts the raw
    // bytes received.
    EXPECT_EQ(r.Changelog, "Fixed things.\nAdded more.\n");
    EXPECT_EQ(r.ChangelogBytes, changes.size());
    // Every request carried a cache buster.
    ASSERT_EQ(server_.Requests().size(), 2);
    for (const QString& target : server_.Requests())
        EXPECT_TRUE(QRegularExpression("\\?_=\\d+$").match(target).hasMatch()) << target.toStdString();
}

TEST_F(UpdateCheckNet, EqualOrOlderIsNotNewer) {
    for (const char* version : {"1.2.3.4", "1.2.3", "1.2.3.4.99", "0.9"}) {
        server_.Route("/Orvessa.INF", Answer(200, QByteArray("Version=") + version + "\n"));
        const TUpdateResult r = run(server_.Url("/Orvessa.INF"));
        EXPECT_EQ(r.Status, TUpdateResult::TStatus::NotNewer) << version << " " << r.Error.toStdString();
        EXPECT_TRUE(r.Error.isEmpty());
    }
}

// Everything that keeps the check from giving an answer is a failure with a reason, never
// "not newer".
TEST_F(UpdateCheckNet, FailuresAreReportedAsSuch) {
    // Shorter timeouts let the silent route fail quickly.
    check_.SetTimeouts(1500, 700);
    server_.Route("/no-version.INF", Answer(200, "URL=https://example.org/\n"));
    server_.Route("/silent.INF", Silent());
    // The body is kMaxUpdateInfoBytes plus the "Version=9\n" prefix, just over the limit. The
    // unsized copy sends no Content-Length, so the limit must hold for the bytes as they arrive.
    server_.Route("/big.INF", Answer(200, "Version=9\n" + QByteArray(kMaxUpdateInfoBytes, 'x')));
    server_.Route("/big-unsized.INF",
                  Unsized("Version=9\n" + QByteArray(kMaxUpdateInfoBytes, 'x')));
    // The redirect leaves https for plain http on port 1.
    server_.Route("/to-http.INF", Redirect(302, "http://127.0.0.1:1/Orvessa.INF"));
    // The body's version must not count when the status is 500.
    server_.Route("/error.INF", Answer(500, "Version=9\n"));
    struct Case {
        QString address;
        const char* reason; // part of the error text
    };
    const Case cases[] = {
        {server_.Url("/missing.INF"), "404"},
        {server_.Url("/error.INF"), "500"},
        {server_.Url("/no-version.INF"), "Version"},
        {server_.Url("/silent.INF"), "time"},
        {server_.Url("/big.INF"), "larger"},
        {server_.Url("/big-unsized.INF"), "larger"},
        {server_.Url("/to-http.INF"), "not https"},
        {QString(server_.Url("/Orvessa.INF")).replace("https:", "http:"), "not an https"},
        {"file:///etc/passwd", "not an https"},
        {"   ", "no address"},
    };
    for (const Case& c : cases) {
        const TUpdateResult r = run(c.address);
        EXPECT_EQ(r.Status, TUpdateResult::TStatus::Failed) << c.address.toStdString();
        EXPECT_TRUE(r.Error.contains(c.reason, Qt::CaseInsensitive))
            << c.address.toStdString() << ": " << r.Error.toStdString();
    }
    // The refused addresses never reached the server.
    EXPECT_FALSE(server_.Requests().join(" ").contains("passwd"));
}

TEST_F(UpdateCheckNet, HttpsRedirectIsFollowedAndAnUntrustedServerRefused) {
    server_.Route("/moved.INF", Redirect(301, server_.Url("/Orvessa.INF").toUtf8()));
    server_.Route("/Orvessa.INF", Answer(200, "Version=2\n"));
    const TUpdateResult moved = run(server_.Url("/moved.INF"));
    EXPECT_EQ(moved.Status, TUpdateResult::TStatus::Newer) << moved.Error.toStdString();
    EXPECT_EQ(moved.Download, server_.Url("/moved.INF")); // no download key: the file's own address

    // The system trust store alone does not accept the self-signed certificate, so the check
    // fails.
    TUpdateCheck stranger; // without the test's certificate
    stranger.SetOwnVersion("1.0");
    TUpdateResult r;
    QEventLoop loop;
    QObject::connect(&stranger, &TUpdateCheck::Finished, &loop, [&](const TUpdateResult& x) {
        r = x;
        loop.quit();
    });
    stranger.Start(server_.Url("/Orvessa.INF"));
    loop.exec();
    EXPECT_EQ(r.Status, TUpdateResult::TStatus::Failed);
}

TEST_F(UpdateCheckNet, ChangeListThatCannotBeHadLeavesTheOffer) {
    // Ten bytes over kMaxChangelogBytes: the change list is dropped, but the newer version is
    // still offered.
    server_.Route("/huge.txt", Answer(200, QByteArray(kMaxChangelogBytes + 10, 'c')));
    server_.Route("/Orvessa.INF",
                  Answer(200, "Version=5\nURL_WhatsNew=" + server_.Url("/huge.txt").toUtf8() + "\n"));
    TUpdateResult r = run(server_.Url("/Orvessa.INF"));
    EXPECT_EQ(r.Status, TUpdateResult::TStatus::Newer);
    EXPECT_TRUE(r.Changelog.isEmpty());
    EXPECT_EQ(r.ChangelogBytes, 0);

    // A change-list address that is not a web address is left unfetched and the offer stays.
    server_.Route("/Orvessa.INF", Answer(200, "Version=5\nURL_WhatsNew=file:///etc/passwd\n"));
    r = run(server_.Url("/Orvessa.INF"));
    EXPECT_EQ(r.Status, TUpdateResult::TStatus::Newer);
    EXPECT_TRUE(r.Changelog.isEmpty());
}

// orvessa-tool update-check, trusting the test certificate through the settings file.
TEST_F(UpdateCheckNet, ToolPrintsTheResult) {
    const QString changes = "one\ntwo\n";
    server_.Route("/changes.txt", Answer(200, changes.toUtf8()));
    server_.Route("/Orvessa.INF", Answer(200, "Version=999.0\nURL=https://example.org/get\nURL_WhatsNew=" +
                                            server_.Url("/changes.txt").toUtf8() + "\n"));
    QTemporaryDir home;
    // The tool reads this file from the folder named by ORVESSA_HOME. InfoUrl points at an
    // unrouted path, and ExtraCaFile trusts the test certificate.
    QFile ini(home.filePath("config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Update]\nInfoUrl=" + server_.Url("/missing.INF").toUtf8() +
              "\nExtraCaFile=" + server_.CertificateFile().toUtf8() + "\n");
    ini.close();

    const auto tool = [&](const QStringList& args, int* code) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVESSA_HOME", home.path());
        p.setProcessEnvironment(env);
        // The tool prints its result as JSON on standard output.
        p.start(ORVESSA_BIN_DIR "/orvessa-tool", QStringList{"update-check"} + args);
        // The server lives in this thread: keep its events going while the tool runs.
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // An event loop is used instead of a blocking wait, so the server in this thread can
        // answer the tool. It is skipped if the process never started, and a 30-second guard ends
        // the wait.
        if (p.state() != QProcess::NotRunning) loop.exec();
        *code = p.exitCode();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    };
    int code = -1;
    // --url overrides the configured address.
    QJsonObject r = tool({"--url", server_.Url("/Orvessa.INF")}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r["current"].toString(), GetOwnVersion());
    EXPECT_EQ(r["latest"].toString(), "999.0");
    EXPECT_TRUE(r["newer"].toBool());
    EXPECT_EQ(r["download"].toString(), "https://example.org/get");
    // "one\ntwo\n" is 8 bytes.
    EXPECT_EQ(r["changelog_bytes"].toInt(), changes.size());
    EXPECT_EQ(r["error"].toString(), "");

    // Without --url the setting's address is used: here a 404.
    r = tool({}, &code);
    // A failed check exits with 1 and still prints JSON naming the error.
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(r["newer"].toBool());
    EXPECT_TRUE(r["error"].toString().contains("404")) << r["error"].toString().toStdString();
}

} // namespace
