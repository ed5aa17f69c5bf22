#include "PlaylistIO.h"
#include "FileNames.h"
#include "LangConsts.h"
#include "PlaylistLang.h"
#include "TestEntries.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TCollected {
    std::vector<TPlaylistItem> Items;
    QStringList Raw;
    TAddItemFunc AddItem() {
        return [this](const TPlaylistItem& e) { Items.push_back(e); };
    }
    TAddRawFileFunc AddRaw() {
        return [this](const QString& f) { Raw << f; };
    }
};

TGetItemFunc From(std::vector<TPlaylistItem>& list) {
    return [&list](int i) -> pPlaylistItem {
        return i >= 0 && i < int(list.size()) ? &list[size_t(i)] : nullptr;
    };
}

class PlaylistIOTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }
    QString Folder() const { return Dir.path() + "/"; }

    TCollected Read(const QString& file, TPlaylistIOResult* result = nullptr,
                    QStringList* shown = nullptr) {
        TCollected c;
        TPlaylistIOHooks hooks;
        hooks.ShowMessage = [shown](const QString& t) {
            if (shown) *shown << t;
        };
        const TPlaylistIOResult r =
            ReadPlaylistFile(file, c.AddItem(), c.AddRaw(), SErrorLoadingPlaylist, hooks);
        if (result) *result = r;
        return c;
    }
};

std::vector<TPlaylistItem> Sample() {
    TPlaylistItem a = MakeEntry("Ärtist ", " Tïtle 😀", "/music/a - b.mp3", 215);
    a.SetAlbum("Album");
    a.SetGenre("Rock");
    a.SetYear("1999");
    a.SetTrack("7");
    a.fSize = -5; // low 32 bits of a big file can look negative
    a.fDate = 0x5A21630F;
    a.fHaveTag = true;
    a.fShufflePlayed = true;
    TPlaylistItem b = MakeEntry("", "", "/music/x.zip/cd1/t.ogg", -1);
    b.fIsZip = true;
    TPlaylistItem empty; // all strings empty
    return {a, b, empty};
}

} // namespace

TEST_F(PlaylistIOTest, OwnFormatRoundTripKeepsEveryField) {
    auto list = Sample();
    const QString file = Path("list.opl");
    ASSERT_TRUE(WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist).Ok());
    TPlaylistIOResult r;
    TCollected c = Read(file, &r);
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(c.Items.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_TRUE(SameEntry(c.Items[i], list[i])) << i;
}

// An entry keeps its folder apart from its name, shared with its neighbours: the written
// bytes must not show it, whatever the path looks like.
TEST_F(PlaylistIOTest, OwnFormatRoundTripOfPathsSharingFolders) {
    const QString odd = FileNameFromBytes(QByteArray("/m/caf\xe9 \xff/t\xfe.mp3"));
    const QStringList paths = {
        "/music/Album/01 a.mp3",  "/music/Album/02 b.mp3", // the same folder
        "/music/Album 2/01 a.mp3", "/music/Album/03 c.mp3", // away and back again
        "/music/Ålbum/ü😀.ogg",    odd,                      // not ASCII, not UTF-8
        "/music/Album/",          "/",                      // nothing after the folder
        "plain.mp3",              "sub/dir/x.mp3",          // relative, nothing beside the list
        "http://host:8000/live",  "/music/x.zip/cd1/t.ogg", // a URL, an archive member
        "",
    };
    std::vector<TPlaylistItem> list;
    for (const QString& path : paths)
        list.push_back(MakeEntry("Artist", path.isEmpty() ? "" : QString("Title %1").arg(list.size()),
                                 path, 1));
    list[4].SetTitle(QString::fromUtf8("Tïtle 😀")); // a block wider than Latin-1
    const QString file = Path("folders.opl");
    ASSERT_TRUE(WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist).Ok());
    const QByteArray written = ReadBytes(file);
    TPlaylistIOResult r;
    TCollected c = Read(file, &r);
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(c.Items.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_TRUE(SameEntry(c.Items[i], list[i])) << i << " " << qPrintable(paths[int(i)]);
        EXPECT_EQ(c.Items[i].Folder() + c.Items[i].NameView().toString(), paths[int(i)]) << i;
    }
    // Read entries of one folder hold one folder string, not a copy each.
    EXPECT_EQ(c.Items[0].Folder().constData(), c.Items[3].Folder().constData());
    EXPECT_EQ(c.Items[1].Folder().constData(), c.Items[6].Folder().constData());

    const QString again = Path("again.opl");
    ASSERT_TRUE(
        WritePlaylistFile(again, int(c.Items.size()), From(c.Items), sErrorSavingPlaylist).Ok());
    EXPECT_EQ(ReadBytes(again), written);
    // The file-name bytes are the ones on disk, not a UTF-8 rendering of them.
    EXPECT_TRUE(written.contains(QByteArray("/m/caf\xe9 \xff/t\xfe.mp3")));
}

// The file is written a megabyte at a time, each piece grown as a record needs: entries
// whose texts are long and wide (up to three bytes a character, four for a pair) cross those
// edges, and the file, the in-memory image and the entry-by-entry writer must hold the
// same bytes.
TEST_F(PlaylistIOTest, OwnFormatLargeListsWriteTheSameBytesEveryWay) {
    std::vector<TPlaylistItem> list;
    const QString wide = QString::fromUtf8("\u00e9\u4e2d\U0001F600x");
    for (int i = 0; i < 900; ++i) {
        TPlaylistItem e = MakeEntry(QString("Artist %1").arg(i % 7),
                                    wide.repeated(1 + i % 400) + QString::number(i),
                                    QString("/music/%1/\u00c5 %2.mp3").arg(i % 13).arg(i), i);
        e.SetAlbum(QString("a").repeated(i * 7 % 3000));
        e.fHaveTag = i % 2;
        list.push_back(e);
    }
    const QByteArray image = BuildOplImage(int(list.size()), From(list), {});
    ASSERT_GT(image.size(), 2 << 20);
    std::vector<int> seen;
    TPlaylistIOHooks hooks;
    hooks.Progress = [&](int p) { seen.push_back(p); };
    const QString file = Path("big.opl");
    const TPlaylistIOResult w =
        WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist, hooks);
    ASSERT_TRUE(w.Ok());
    EXPECT_EQ(w.Entries, 900);
    EXPECT_TRUE(ReadBytes(file) == image);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 899 * 100 / 901);

    TPlaylistStreamWriter stream(Path("streamed.opl"));
    ASSERT_TRUE(stream.Open(nullptr));
    for (const TPlaylistItem& e : list) ASSERT_TRUE(stream.Add(e));
    ASSERT_TRUE(stream.Finish(nullptr));
    EXPECT_TRUE(ReadBytes(Path("streamed.opl")) == image);

    TCollected c = Read(file);
    ASSERT_EQ(c.Items.size(), list.size());
    for (size_t i = 0; i < list.size(); i += 97) EXPECT_TRUE(SameEntry(c.Items[i], list[i])) << i;
}

TEST_F(PlaylistIOTest, OwnFormatByteLayout) {
    std::vector<TPlaylistItem> none;
    EXPECT_EQ(BuildOplImage(0, From(none), {}), QByteArray("\x04opl2", 5));

    std::vector<TPlaylistItem> one(1);
    one[0].fSongLenght = 0x01020304;
    one[0].fIsZip = true;
    const QByteArray image = BuildOplImage(1, From(one), {});
    ASSERT_EQ(image.size(), 5 + 47); // eight zero counts, three Int32, three bytes
    EXPECT_EQ(image.mid(5, 32), QByteArray(32, '\0'));
    EXPECT_EQ(image.mid(37, 4), QByteArray("\x04\x03\x02\x01", 4)); // little-endian
    EXPECT_EQ(image.mid(49, 3), QByteArray("\x01\x00\x00", 3));

    // A left-out row (no record) costs nothing and the rest follows.
    TGetItemFunc gaps = [&](int i) -> pPlaylistItem { return i == 1 ? &one[0] : nullptr; };
    EXPECT_EQ(BuildOplImage(3, gaps, {}).size(), 5 + 47);
    // UTF-8 counts are bytes, not characters.
    one[0].SetArtist(QString::fromUtf8("é😀"));
    EXPECT_EQ(BuildOplImage(1, From(one), {}).mid(5, 10),
              QByteArray("\x06\x00\x00\x00\xC3\xA9\xF0\x9F\x98\x80", 10));
}

TEST_F(PlaylistIOTest, OwnFormatRejectsWrongHeaders) {
    std::vector<TPlaylistItem> one(1);
    const QByteArray record = BuildOplImage(1, From(one), {}).mid(5);
    const QByteArray cases[] = {
        QByteArray(), QByteArray("\x04opl", 4), QByteArray("\x05opl2", 5) + record,
        QByteArray("\x04OPL2", 5) + record, QByteArray("\x04opl1", 5) + record};
    for (const QByteArray& bytes : cases) {
        WriteBytes(Path("bad.opl"), bytes);
        TPlaylistIOResult r;
        QStringList shown;
        TCollected c = Read(Path("bad.opl"), &r, &shown);
        EXPECT_EQ(r.Status, TPlaylistIOStatus::WrongFormat) << bytes.toHex().constData();
        EXPECT_TRUE(c.Items.empty());
        EXPECT_EQ(shown, QStringList{"Wrong playlist format. Cannot load."});
    }
}

TEST_F(PlaylistIOTest, OwnFormatCutAnywhereKeepsTheWholeRecordsBefore) {
    auto list = Sample();
    const QByteArray image = BuildOplImage(int(list.size()), From(list), {});
    // Record boundaries, to know how many entries each cut leaves whole.
    std::vector<qsizetype> ends;
    for (size_t i = 1; i <= list.size(); ++i)
        ends.push_back(BuildOplImage(int(i), From(list), {}).size());
    for (qsizetype cut = 5; cut <= image.size(); ++cut) {
        int added = 0;
        const auto status = ParseOplImage(image.left(cut), Folder(), [&](const TPlaylistItem& e) {
            EXPECT_TRUE(SameEntry(e, list[size_t(added)]));
            ++added;
        });
        const int whole =
            int(std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= cut; }));
        EXPECT_EQ(added, whole) << cut;
        const bool atBoundary = cut == 5 || std::find(ends.begin(), ends.end(), cut) != ends.end();
        EXPECT_EQ(status, atBoundary ? TPlaylistIOStatus::Ok : TPlaylistIOStatus::Truncated) << cut;
    }
}

// The reader remembers texts it has met by their bytes: hundreds of folders and tag values,
// revisited out of order, must each come back as written, and bytes that are not UTF-8 read
// as a file name in a path but as text in a tag even when both hold the same bytes.
TEST_F(PlaylistIOTest, OwnFormatRepeatedTextsReadBackAsWritten) {
    std::vector<TPlaylistItem> list;
    for (int i = 0; i < 900; ++i) {
        const int f = (i * 37) % 300; // every folder three times, far apart
        TPlaylistItem e = MakeEntry(QString("Artist %1").arg(i % 113), QString("Title %1").arg(i),
                                    QString("/music/F%1/%2.mp3").arg(f).arg(i), i);
        e.SetAlbum(QString("Album %1").arg((i * 7) % 250));
        e.SetGenre(i % 2 ? "Rock" : "Jazz");
        e.SetYear(QString::number(1950 + i % 70));
        e.SetTrack(QString::number(i % 20));
        e.SetExtension(".mp3");
        list.push_back(e);
    }
    const QByteArray raw("/m/caf\xe9/");
    list.push_back(MakeEntry(FileNameFromBytes(raw), "t", FileNameFromBytes(raw + "t.mp3"), 1));
    list.push_back(MakeEntry("", "u", FileNameFromBytes(raw + "u.mp3"), 1));

    const QString file = Path("repeats.opl");
    ASSERT_TRUE(WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist).Ok());
    TPlaylistIOResult r;
    TCollected c = Read(file, &r);
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(c.Items.size(), list.size());
    for (size_t i = 0; i + 2 < list.size(); ++i)
        ASSERT_TRUE(SameEntry(c.Items[i], list[i])) << i << " " << qPrintable(list[i].Filename());
    const TPlaylistItem& odd = c.Items[900];
    EXPECT_EQ(odd.Filename(), FileNameFromBytes(raw + "t.mp3"));
    EXPECT_EQ(odd.Artist(), QString::fromUtf8(raw)); // a tag shows the replacement character
    EXPECT_EQ(c.Items[901].Filename(), FileNameFromBytes(raw + "u.mp3"));
}

TEST_F(PlaylistIOTest, OwnFormatNeverTrustsAStringCount) {
    // A count of 2^31 - 1 with a few bytes behind it is a read error, not an allocation.
    QByteArray huge("\x04opl2", 5);
    huge += QByteArray("\xFF\xFF\xFF\x7F", 4) + "abc";
    int added = 0;
    EXPECT_EQ(ParseOplImage(huge, Folder(), [&](const TPlaylistItem&) { ++added; }),
              TPlaylistIOStatus::Truncated);
    EXPECT_EQ(added, 0);

    // A negative count is the empty string and consumes nothing but itself.
    std::vector<TPlaylistItem> one(1);
    one[0].SetTitle("T");
    QByteArray image = BuildOplImage(1, From(one), {});
    image.replace(5, 4, QByteArray("\xFF\xFF\xFF\xFF", 4)); // fArtist count := -1
    std::vector<TPlaylistItem> got;
    EXPECT_EQ(ParseOplImage(image, Folder(), [&](const TPlaylistItem& e) { got.push_back(e); }),
              TPlaylistIOStatus::Ok);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Artist(), "");
    EXPECT_EQ(got[0].Title(), "T");

    // Any non-zero flag byte reads as true.
    image[image.size() - 2] = '\x07';
    got.clear();
    ParseOplImage(image, Folder(), [&](const TPlaylistItem& e) { got.push_back(e); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].fHaveTag);
}

TEST_F(PlaylistIOTest, ReportsTruncationAndMissingFilesToTheCaller) {
    auto list = Sample();
    const QByteArray image = BuildOplImage(int(list.size()), From(list), {});
    WriteBytes(Path("cut.opl"), image.left(image.size() - 3));
    TPlaylistIOResult r;
    TCollected c = Read(Path("cut.opl"), &r);
    EXPECT_EQ(r.Status, TPlaylistIOStatus::Truncated);
    EXPECT_FALSE(r.Message.isEmpty());
    EXPECT_EQ(c.Items.size(), 2u);
    EXPECT_EQ(r.Entries, 2);

    Read(Path("missing.opl"), &r);
    EXPECT_EQ(r.Status, TPlaylistIOStatus::CannotOpen);
    Read(Path("missing.pls"), &r);
    EXPECT_EQ(r.Status, TPlaylistIOStatus::CannotOpen);
}

TEST_F(PlaylistIOTest, PathsResolveAgainstThePlaylistFolder) {
    QDir(Dir.path()).mkdir("sub");
    WriteBytes(Path("sub/here.mp3"), "x");
    std::vector<TPlaylistItem> list{
        MakeEntry("a", "b", "sub/here.mp3"), MakeEntry("a", "b", "sub/gone.mp3"),
        MakeEntry("a", "b", "/abs/sub/here.mp3"), MakeEntry("a", "b", "http://radio.example/live"),
        MakeEntry("a", "b", "sub")}; // a folder is no file
    const QString expected[] = {Path("sub/here.mp3"), "sub/gone.mp3", "/abs/sub/here.mp3",
                                "http://radio.example/live", "sub"};
    for (const char* ext : {"opl", "pls", "m3u"}) {
        const QString file = Path(QString("list.") + ext);
        ASSERT_TRUE(
            WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist).Ok());
        TCollected c = Read(file);
        ASSERT_EQ(c.Items.size(), list.size()) << ext;
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(c.Items[i].Filename(), expected[i]) << ext << " " << i;
    }
}

TEST_F(PlaylistIOTest, PlsWritesTheDocumentedLines) {
    std::vector<TPlaylistItem> list{MakeEntry("Art", "Tit", "/m/a.mp3", 65),
                                    MakeEntry("B", "C", "/m/b.zip", 0)};
    EXPECT_EQ(BuildPlsText(2, From(list)),
              "[Playlist]\r\nFile1=/m/a.mp3\r\nTitle1=Tit\r\nArtist1=Art\r\nLenght1=65\r\n"
              "File2=/m/b.zip\r\nTitle2=C\r\nArtist2=B\r\nLenght2=0\r\nNumberOfEntries=2\r\n");
}

TEST_F(PlaylistIOTest, PlsRoundTripKeepsFileTitleArtistLength) {
    auto list = Sample();
    const QString file = Path("list.pls");
    ASSERT_TRUE(WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist).Ok());
    TCollected c = Read(file);
    ASSERT_EQ(c.Items.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const TPlaylistItem& e = c.Items[i];
        EXPECT_EQ(e.Filename(), list[i].Filename());
        EXPECT_EQ(e.Title(), list[i].Title());
        EXPECT_EQ(e.Artist(), list[i].Artist());
        EXPECT_EQ(e.fSongLenght, list[i].fSongLenght);
        EXPECT_EQ(e.Extension(), LowerExt(list[i].Filename()));
        EXPECT_TRUE(e.Album().isEmpty() && e.Year().isEmpty() && e.Track().isEmpty());
        EXPECT_EQ(e.fSize, 0);
        EXPECT_EQ(e.fDate, 0);
        EXPECT_FALSE(e.fHaveTag || e.fShufflePlayed);
    }
    EXPECT_FALSE(c.Items[0].fIsZip);
    EXPECT_TRUE(c.Items[1].fIsZip); // its path runs through an archive
}

TEST_F(PlaylistIOTest, PlsReaderKeyRules) {
    struct Case {
        const char* text;
        const char *file, *title;
        int length;
        size_t count;
    } cases[] = {
        // Keys without case, first line wins; "Length" is not "Lenght".
        {"\xEF\xBB\xBF[playlist]\nfile1=/a.MP3\nFILE1=/b.mp3\nTitle1=T=x\nLength1=9\n"
         "numberofentries=1",
         "/a.MP3", "T=x", 0, 1},
        // Nothing is trimmed: "File1 " is another key.
        {"[Playlist]\r\nFile1 = /a.mp3\r\nLenght1=12\r\nNumberOfEntries=1\r\n", "", "", 12, 1},
        // A lone CR ends a line too; a missing count reads nothing.
        {"[Playlist]\rFile1=/a.mp3\r", nullptr, nullptr, 0, 0},
        // A count beyond what the file can hold is cut to its lines.
        {"[Playlist]\nFile1=/a.mp3\nNumberOfEntries=2000000000\n", "/a.mp3", "", 0, 3},
        {"NumberOfEntries=-4\nFile1=/a.mp3", nullptr, nullptr, 0, 0},
    };
    for (const Case& k : cases) {
        TCollected c;
        const int n = ParsePlsText(QByteArray(k.text), Folder(), c.AddItem());
        ASSERT_EQ(c.Items.size(), k.count) << k.text;
        EXPECT_EQ(n, int(k.count));
        if (k.count == 0) continue;
        EXPECT_EQ(c.Items[0].Filename(), k.file) << k.text;
        EXPECT_EQ(c.Items[0].Title(), k.title) << k.text;
        EXPECT_EQ(c.Items[0].fSongLenght, k.length) << k.text;
        for (size_t i = 1; i < c.Items.size(); ++i)
            EXPECT_EQ(c.Items[i].Filename(), "") << "entries without File are still added";
    }
}

TEST_F(PlaylistIOTest, M3uWritesTheDocumentedLines) {
    std::vector<TPlaylistItem> list{MakeEntry("Art", "Tit", "/m/a.mp3", 65)};
    EXPECT_EQ(BuildM3uText(1, From(list)), "#EXTM3U\r\n#EXTINF:65,Art - Tit\r\n/m/a.mp3\r\n");
}

TEST_F(PlaylistIOTest, M3uReaderLineRules) {
    WriteBytes(Path("song.mp3"), "x");
    const QByteArray text = "#EXTM3U\r\n"
                            "#EXTINF:123,Artist - Song\r\n"
                            "song.mp3\r\n"
                            "#EXTINF:-1,Radio\n"
                            "  http://radio.example/stream  \n"
                            "#extinf:7,Mr. X - Song\n"
                            "/m/mr.ogg\n"
                            "#EXTINF:abc,C:\\dir\\A-B-C.mp3\n"
                            "/m/abc.mp3\n"
                            "#EXTINF:5\n"
                            "/m/nocomma.mp3\n"
                            "\n"
                            "#EXTGRP:Rock\n"
                            "relative/bare.mp3\n"
                            "#EXTINF:9,Last - One";
    TCollected c;
    const int n = ParseM3uText(text, Folder(), c.AddItem(), c.AddRaw());
    struct Want {
        const char *artist, *title;
        QString file;
        int length;
    } want[] = {
        {"Artist ", " Song", Path("song.mp3"), 123},
        {"Unknown Artist", "Radio", "http://radio.example/stream", -1},
        {"Unknown Artist", "Mr", "/m/mr.ogg", 7},
        {"A", "B-C", "/m/abc.mp3", 0},
        {"Unknown Artist", "5", "/m/nocomma.mp3", 0}, // no comma: the whole line, after ":"
        {"Last ", " One", "", 9},
    };
    ASSERT_EQ(c.Items.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(c.Items[i].Artist(), want[i].artist) << i;
        EXPECT_EQ(c.Items[i].Title(), want[i].title) << i;
        EXPECT_EQ(c.Items[i].Filename(), want[i].file) << i;
        EXPECT_EQ(c.Items[i].fSongLenght, want[i].length) << i;
        EXPECT_FALSE(c.Items[i].fHaveTag);
    }
    EXPECT_EQ(c.Items[0].Extension(), ".mp3");
    // Other "#" lines and bare paths go to the raw callback, unresolved.
    EXPECT_EQ(c.Raw, (QStringList{"#EXTGRP:Rock", "relative/bare.mp3"}));
    EXPECT_EQ(n, 8);
}

TEST_F(PlaylistIOTest, WriteFailuresReportByFormat) {
    auto list = Sample();
    WriteBytes(Path("plain"), "old");
    for (const char* ext : {"opl", "pls", "m3u"}) {
        // A plain file where the folder should be: no one, not even root, can write there.
        const QString file = Path(QString("plain/list.") + ext);
        QStringList shown;
        TPlaylistIOHooks hooks;
        hooks.ShowMessage = [&](const QString& t) { shown << t; };
        const auto r =
            WritePlaylistFile(file, int(list.size()), From(list), sErrorSavingPlaylist, hooks);
        EXPECT_EQ(r.Status, TPlaylistIOStatus::CannotWrite) << ext;
        EXPECT_EQ(ReadBytes(Path("plain")), "old") << ext;
        // The text formats show their message; the own format leaves it to the caller.
        EXPECT_EQ(shown.size(), QString(ext) == "opl" ? 0 : 1) << ext;
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown[0], "An error occured while saving the playlist.");
        }
    }
}

TEST_F(PlaylistIOTest, OtherExtensionsReadAndWriteNothing) {
    auto list = Sample();
    EXPECT_TRUE(WritePlaylistFile(Path("list.txt"), 3, From(list), sErrorSavingPlaylist).Ok());
    EXPECT_FALSE(QFile::exists(Path("list.txt")));
    WriteBytes(Path("list.txt"), BuildOplImage(3, From(list), {}));
    TPlaylistIOResult r;
    EXPECT_TRUE(Read(Path("list.txt"), &r).Items.empty());
    EXPECT_TRUE(r.Ok());
    // The extension decides without regard to case.
    ASSERT_TRUE(WritePlaylistFile(Path("UP.OPL"), 3, From(list), sErrorSavingPlaylist).Ok());
    EXPECT_EQ(Read(Path("UP.OPL")).Items.size(), 3u);
}

TEST_F(PlaylistIOTest, ProgressRisesOncePerPercent) {
    std::vector<TPlaylistItem> list(1000);
    std::vector<int> seen;
    BuildOplImage(1000, From(list), [&](int p) { seen.push_back(p); });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 999 * 100 / 1001);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}
