#include "CommonProc.h"
#include "TestEntries.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Each setter replaces its own part and keeps the rest, also when handed a view of the
// entry's own text (the block it points into is rebuilt under it).
TEST(PlaylistItem, SettersKeepTheOtherPartsAndCopiesStandAlone) {
    TPlaylistItem e = MakeEntry("A", "First title", "/music/Album/01 song.mp3");
    e.SetTitle(u"Second");
    EXPECT_EQ(e.Filename(), "/music/Album/01 song.mp3");
    e.SetFilename(u"/other/02 x.ogg");
    EXPECT_EQ(e.Title(), "Second");
    EXPECT_EQ(e.Folder(), "/other/");
    EXPECT_EQ(e.Name(), "02 x.ogg");

    e.SetTitle(e.NameView());
    EXPECT_EQ(e.Title(), "02 x.ogg");
    e.SetFilename(e.Title());
    EXPECT_EQ(e.Filename(), "02 x.ogg");
    EXPECT_EQ(e.Folder(), "");
    e.SetFilename(e.Folder() + "/abs/" + e.Name());
    EXPECT_EQ(e.Filename(), "/abs/02 x.ogg");

    // One character beyond Latin-1 widens the block; the other text keeps its characters.
    const QString wide = QString::fromUtf8("Tïtle 😀 Ω"), latin = QString::fromUtf8("/m/café ÿ.mp3");
    TPlaylistItem w = MakeEntry("", wide, latin);
    EXPECT_EQ(w.Title(), wide);
    EXPECT_EQ(w.Filename(), latin);
    w.SetTitle(QString::fromUtf8("naïve"));
    EXPECT_EQ(w.Filename(), latin);
    EXPECT_EQ(w.Title(), QString::fromUtf8("naïve"));
    w.SetFilename(QString::fromUtf8("/m/Ωmega.mp3"));
    EXPECT_EQ(w.Title(), QString::fromUtf8("naïve"));
    EXPECT_EQ(w.Name(), QString::fromUtf8("Ωmega.mp3"));

    TPlaylistItem copy = e;
    copy.SetTitle(u"Changed");
    copy.SetFilename(u"/elsewhere/y.mp3");
    copy.SetArtist("B");
    EXPECT_EQ(e.Title(), "02 x.ogg");
    EXPECT_EQ(e.Filename(), "/abs/02 x.ogg");
    EXPECT_EQ(e.Artist(), "A");
    TPlaylistItem moved = std::move(copy);
    EXPECT_EQ(moved.Filename(), "/elsewhere/y.mp3");
    moved = moved; // self-assignment keeps the entry
    EXPECT_EQ(moved.Title(), "Changed");

    e.SetTitle(u"");
    e.SetFilename(u"");
    EXPECT_TRUE(e.Title().isEmpty());
    EXPECT_TRUE(e.Filename().isEmpty());
}

// Equal texts are one string wherever they were set; a text whose last holder went can
// come back, and holders on several threads never see another's text.
TEST(PlaylistItem, EqualTextsAreSharedAndOutliveNoHolder) {
    {
        TPlaylistItem a, b;
        a.SetAlbum(QString("Album ") + "7");
        b.SetAlbum(QString("Album 7"));
        EXPECT_EQ(a.Album().constData(), b.Album().constData());
        a.SetFilename(u"/m/d/1.mp3");
        b.SetFilename(QString("/m/d/") + "2.mp3");
        EXPECT_EQ(a.Folder().constData(), b.Folder().constData());
    }
    TPlaylistItem c;
    c.SetAlbum(QString("Album 7")); // every earlier holder is gone
    EXPECT_EQ(c.Album(), "Album 7");

    const QStringList texts = {"Jazz", "Rock", "Pop", "Folk"};
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                TPlaylistItem e;
                const QString& want = texts[(i + t) % 4];
                e.SetGenre(want);
                TPlaylistItem copy = e;
                if (copy.Genre() != want) ++wrong;
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}
