/*
 * Tests the URL helpers behind the radio page's favourites, history and online-service buttons.
 * CheckTypedUrl and BrowserAddress turn typed text into an address and a verdict. TUrlHistory, the
 * online-service list and TFavoriteStreams are saved to and loaded back from an ini file. The
 * fixture gives each test an empty temporary folder, and write() puts raw, possibly damaged, ini
 * text there before loading.
 */
#include "FavoriteUrls.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own QTemporaryDir, so a file written by one test never reaches another;
// path() names a file that may not exist yet.
struct FavoritesFile : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return QDir(dir.path()).filePath("orfavoriteurls.ini"); }
    void write(const QByteArray& text) {
        QFile f(path());
        // An ASSERT in a void helper returns only from write(), so the calling test carries on
        // even when the file could not be opened.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

// CheckTypedUrl returns a verdict and also rewrites its argument in place, so each case checks
// both the result and the text left behind.
TEST(UrlRules, TypedAddressesGetThePrefixAndTheCheck) {
    struct Case {
        QString typed, after;
        TUrlCheck check;
    } cases[] = {
        {"", "http://", TUrlCheck::Empty},
        {"http://", "http://", TUrlCheck::Empty},
        {"HTTPS://", "HTTPS://", TUrlCheck::Empty},
        {"radio.example.org:8000/live", "http://radio.example.org:8000/live", TUrlCheck::Ok},
        {"HTTP://Radio.Example.org/a", "HTTP://Radio.Example.org/a", TUrlCheck::Ok},
        {"https://127.0.0.1:8443/x.mp3", "https://127.0.0.1:8443/x.mp3", TUrlCheck::Ok},
        // A scheme that is not http(s) is not recognised: the prefix makes it hostless.
        {"ftp://host/file", "http://ftp://host/file", TUrlCheck::Invalid},
        {"http:// spaced host/", "http:// spaced host/", TUrlCheck::Invalid},
        {"http://exa mple.org/", "http://exa mple.org/", TUrlCheck::Invalid},
        {"http:///nohost", "http:///nohost", TUrlCheck::Invalid},
    };
    for (Case c : cases) {
        // The check takes the string by reference; working on a copy keeps c.typed intact for the
        // failure message.
        QString text = c.typed;
        EXPECT_EQ(CheckTypedUrl(text), c.check) << c.typed.toStdString();
        EXPECT_EQ(text, c.after) << c.typed.toStdString();
    }
}

// Unlike CheckTypedUrl, an empty string stays empty here, and any scheme, such as about: or file:,
// blocks the prefix.
TEST(UrlRules, BrowserAddressPrefixesOnlyWithoutAScheme) {
    const std::pair<QString, QString> cases[] = {
        {"example.org/page", "http://example.org/page"},
        {"about:blank", "about:blank"},
        {"ABOUT:BLANK", "ABOUT:BLANK"},
        {"https://example.org", "https://example.org"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
        {"", ""},
    };
    for (const auto& [typed, want] : cases) EXPECT_EQ(BrowserAddress(typed), want) << typed.toStdString();
}

TEST_F(FavoritesFile, HistoryKeepsOneEntryPerAddressAndTenAtMost) {
    TUrlHistory h;
    h.Add("http://a.example/");
    h.Add("http://b.example/");
    h.Add("HTTP://A.EXAMPLE/"); // the same address: moved to the front, the old spelling kept
    h.Add("about:blank");
    h.Add("");
    // The third Add matched "a" ignoring letter case, so "a" moved to the front and kept its first
    // spelling; "about:blank" and "" are not stored.
    EXPECT_EQ(h.Items(), QStringList({"http://a.example/", "http://b.example/"}));
    for (int i = 0; i < 10; ++i) h.Add(QString("http://n%1.example/").arg(i));
    ASSERT_EQ(h.Items().size(), 10);
    EXPECT_EQ(h.Items().front(), "http://n9.example/");
    // Ten more entries push out the two older ones: the newest is at the front, the oldest kept is
    // n0.
    EXPECT_EQ(h.Items().back(), "http://n0.example/"); // a and b dropped, oldest first
    {
        // The inner block ends this TIniFile before a second one opens the same file to read it
        // back.
        TIniFile ini(path());
        h.Save(ini);
    }
    TUrlHistory back;
    back.Load(TIniFile(path()));
    EXPECT_EQ(back.Items(), h.Items());
}

TEST_F(FavoritesFile, HistoryReadsTenKeysAtMostAndSkipsEmptyOnes) {
    QByteArray text = "[Urls]\nCount=25\n";
    // The file holds 25 keys, Url0 to Url24, and its Count claims 25; Url3 is then emptied.
    for (int i = 0; i < 25; ++i) text += "Url" + QByteArray::number(i) + "=http://h" + QByteArray::number(i) + "/\n";
    text.replace("Url3=http://h3/", "Url3=");
    write(text);
    TUrlHistory h;
    h.Load(TIniFile(path()));
    QStringList want;
    for (int i = 0; i < 10; ++i)
        if (i != 3) want << QString("http://h%1/").arg(i);
    // Only Url0 to Url9 are read and the empty Url3 is skipped, so nine entries come back: h0 to
    // h9 without h3.
    EXPECT_EQ(h.Items(), want);
}

TEST_F(FavoritesFile, OnlineServicesRoundTripAndBuiltInDefaults) {
    // With no file on disk, the two built-in services are returned.
    EXPECT_EQ(LoadOnlineServices(TIniFile(path())), DefaultOnlineServices()); // no file
    ASSERT_EQ(DefaultOnlineServices().size(), 2);
    {
        TIniFile ini(path());
        SaveOnlineServices(ini, {"http://one/", "", "http://three/"});
    }
    // An empty entry in the middle survives the round trip, unlike an empty history key.
    EXPECT_EQ(LoadOnlineServices(TIniFile(path())), QStringList({"http://one/", "", "http://three/"}));
    {
        // A shorter list leaves the old keys; total decides.
        TIniFile ini(path());
        SaveOnlineServices(ini, {"http://only/"});
        // The old url3 key is still in the file, but the new total of 1 limits what is read.
        EXPECT_TRUE(ini.ValueExists("OnlineServices", "url3"));
    }
    EXPECT_EQ(LoadOnlineServices(TIniFile(path())), QStringList({"http://only/"}));
    {
        // Every button deleted: the built-in two come back at the next start.
        TIniFile ini(path());
        SaveOnlineServices(ini, {});
        // An empty list is stored as total 0, and loading that gives back the defaults.
        EXPECT_EQ(ini.ReadInteger("OnlineServices", "total", -1), 0);
    }
    EXPECT_EQ(LoadOnlineServices(TIniFile(path())), DefaultOnlineServices());
}

TEST_F(FavoritesFile, DamagedCountsAreBoundedAndOnlyPresentKeysRead) {
    write("[OnlineServices]\ntotal=100000000\nurl1=http://a/\nurl7=http://g/\n"
          "[Favorites]\ntotal=3\nurl1=http://fav/\n");
    // A huge total is bounded and missing keys are skipped, not returned as empties: only url1 and
    // url7 exist, so two entries come back.
    EXPECT_EQ(LoadOnlineServices(TIniFile(path())), QStringList({"http://a/", "http://g/"}));
    TIniFile ini(path());
    TFavoriteStreams f;
    f.Load(ini, true);
    // Favorites claims three but holds only url1, so one entry comes back.
    EXPECT_EQ(f.Items(), QStringList({"http://fav/"}));

    write("[Favorites]\ntotal=5000\n" + [] {
        QByteArray keys;
        for (int i = 1; i <= 1200; ++i) keys += "url" + QByteArray::number(i) + "=http://s/\n";
        return keys;
    }());
    TIniFile big(path());
    f.Load(big, true);
    // 1200 keys under a total of 5000 still yield exactly kMaxFavoriteEntries items.
    EXPECT_EQ(f.Items().size(), kMaxFavoriteEntries);
}

TEST_F(FavoritesFile, FavouritesCreatedWhenMissingAndToggled) {
    TIniFile ini(path());
    TFavoriteStreams f;
    // With no file, Load(ini, false) fills in the defaults and writes them, so the file's total
    // becomes 2.
    f.Load(ini, false);
    EXPECT_EQ(f.Items(), TFavoriteStreams::Defaults());
    EXPECT_EQ(ini.ReadInteger("Favorites", "total", 0), 2);

    QString text = "radio.example.org/live";
    EXPECT_EQ(f.Toggle(text), TFavoriteStreams::TToggle::Added);
    EXPECT_EQ(text, "http://radio.example.org/live");
    // Find ignores letter case; index 2 is the first slot after the two defaults.
    EXPECT_EQ(f.Find("RADIO.example.org/LIVE"), 2);
    text = "HTTP://RADIO.EXAMPLE.ORG/LIVE"; // other letter case: removes it
    EXPECT_EQ(f.Toggle(text), TFavoriteStreams::TToggle::Removed);
    EXPECT_EQ(f.Find("http://radio.example.org/live"), -1);
    text = "";
    EXPECT_EQ(f.Toggle(text), TFavoriteStreams::TToggle::Empty);
    EXPECT_EQ(text, "http://");
    text = "http://bad host/";
    EXPECT_EQ(f.Toggle(text), TFavoriteStreams::TToggle::Invalid);
    // The rejected address was not added; only the two defaults remain.
    EXPECT_EQ(f.Items().size(), 2);

    text = "https://added.example/";
    f.Toggle(text);
    f.Save(ini);
    TFavoriteStreams again;
    again.Load(ini, true);
    // Save and then Load(ini, true) into a fresh object give the same list.
    EXPECT_EQ(again.Items(), f.Items());
}
