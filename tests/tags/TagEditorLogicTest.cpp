/*
 * Checks the editor's helpers that need no window: the page layout chosen per file extension, the
 * formatting of vendor strings, lengths, sizes and track numbers, row wrapping, and the tag
 * fallback that fills a file's row. Only ExtractTagForFile touches files, in a scratch folder,
 * with ID3 tags written by the tag classes themselves.
 */
#include "TagEditorLogic.h"
#include "ID3v1.h"
#include "ID3v2.h"
#include "TagTestUtil.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TagEditorLogicTest, ExtensionTableChoosesPagesButtonsAndFrontPage) {
    struct Case {
        QString ext;
        bool v1, v2;
        QList<TTagPage> filled;
        bool setButtons;
        unsigned buttons;
        TTagPage front;
    } cases[] = {
        {".mp3", true, false, {tpID3v1, tpID3v2}, true, 15, tpID3v1},
        {".mp3", true, true, {tpID3v1, tpID3v2}, true, 15, tpID3v2},
        {".mp2", false, false, {tpID3v1, tpID3v2}, true, 15, tpID3v2},
        {".wav", false, false, {tpWAV}, true, 0, tpWAV},
        {".ogg", false, false, {tpOGG, tpID3v2}, true, 4 | 8 | 16 | 32, tpOGG},
        {".wma", false, false, {tpWMA}, true, 64 | 128, tpWMA},
        {".umx", false, false, {tpMusic}, true, 0, tpMusic},
        {".kar", false, false, {}, true, 0, tpNone},
        {".flac", false, false, {}, false, 0, tpNone},
    };
    for (const Case& c : cases) {
        const TEditorLayout l = LayoutForExtension(c.ext, c.v1, c.v2);
        EXPECT_EQ(l.Filled, c.filled) << c.ext.toStdString();
        EXPECT_EQ(l.SetButtons, c.setButtons) << c.ext.toStdString();
        EXPECT_EQ(l.Buttons, c.buttons) << c.ext.toStdString();
        EXPECT_EQ(l.Front, c.front) << c.ext.toStdString();
    }
}

TEST(TagEditorLogicTest, ValuesAreFormattedForThePages) {
    QString a, b;
    // 40 characters, blanks at positions 12 and 27
    const QString vendor = "abcdefghijk mnopqrstuvwxyz ABCDEFGHIJKLM";
    ASSERT_EQ(vendor.size(), 40);
    // With blanks at indexes 11 and 26 the split falls at 26: the first line gets 26 characters
    // and the blank itself is dropped.
    SplitVendor(vendor, &a, &b);
    EXPECT_EQ(a, vendor.mid(0, 26));
    EXPECT_EQ(b, vendor.mid(27));
    SplitVendor("Xiph.Org libVorbis I", &a, &b);
    EXPECT_EQ(a, "Xiph.Org libVorbis I");
    EXPECT_EQ(b, "");
    // With no blank the first line stays empty and the second gets 30 of the 40 characters.
    SplitVendor(QString(40, 'x'), &a, &b);
    EXPECT_EQ(a, "");
    EXPECT_EQ(b, QString(30, 'x'));
    SplitVendor(QString(33, 'x') + " tail", &a, &b);
    EXPECT_EQ(a, QString(33, 'x'));
    EXPECT_EQ(b, "tail");

    // Zero-padded minutes and seconds without hours, so 3725 s is 62:05; under a second gives an
    // empty text.
    EXPECT_EQ(FormatWavDuration(75.4), "01:15");
    EXPECT_EQ(FormatWavDuration(3725), "62:05");
    EXPECT_EQ(FormatWavDuration(0.4), "");
    // The fraction is dropped and minutes are taken modulo 60: 75.9 s is 1:15 and 3725 s is 2:05.
    EXPECT_EQ(FormatOggLength(75.9), "1:15");
    EXPECT_EQ(FormatOggLength(3725), "2:05");
    // Milliseconds, with an hours field when needed: 3725007 ms is 1:02:05.007.
    EXPECT_EQ(FormatWmaLength(75400), "1:15.400 sec");
    EXPECT_EQ(FormatWmaLength(3725007), "1:02:05.007 sec");
    // FormatBytes groups digits by the default locale, so it is fixed first; the setting stays for
    // the rest of the process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatBytes(1234567), "1,234,567 bytes");

    // Surrounding blanks are ignored; negative, non-numeric, empty and above-maximum text all give
    // 0, here with 255 as the maximum.
    for (auto [text, expected] : {std::pair{"7", 7u},
                                  {" 12 ", 12u},
                                  {"0", 0u},
                                  {"-3", 0u},
                                  {"x", 0u},
                                  {"", 0u},
                                  {"300", 0u}})
        EXPECT_EQ(TrackFromText(text, 255), expected) << text;

    // Rows wrap at both ends, and a single row stays on 0.
    EXPECT_EQ(PreviousRow(0, 5), 4);
    EXPECT_EQ(NextRow(4, 5), 0);
    EXPECT_EQ(NextRow(2, 5), 3);
    EXPECT_EQ(PreviousRow(0, 1), 0);
    EXPECT_EQ(NextRow(0, 1), 0);
}

TEST(TagEditorLogicTest, ExtractTagForFileFallsBackThroughTheTags) {
    QTemporaryDir dir;
    TTagItem t;
    // The name splits at the dash, each side keeping its blank.
    ExtractTagForFile(dir.filePath("Artist - Title.flac"), t);
    EXPECT_EQ(t.fArtist, "Artist ");
    EXPECT_EQ(t.fTitle, " Title");
    // Without a dash the artist is Unknown Artist and the title is the name without extension.
    ExtractTagForFile(dir.filePath("Song.flac"), t);
    EXPECT_EQ(t.fArtist, "Unknown Artist");
    EXPECT_EQ(t.fTitle, "Song");

    const QString mp3 = dir.filePath("x.mp3");
    WriteAll(mp3, QByteArray(500, 'a'));
    TID3v1 v1;
    v1.SetArtist("One");
    v1.SetGenreID(200);
    v1.SetTrack(3);
    ASSERT_TRUE(v1.SaveToFile(mp3));
    ExtractTagForFile(mp3, t);
    EXPECT_EQ(t.fArtist, "One");
    // Genre ID 200 comes back as an empty genre.
    EXPECT_EQ(t.fGenre, "");
    EXPECT_EQ(t.fTrack, "3");
    TID3v2 v2;
    v2.SetArtist("Two");
    ASSERT_TRUE(v2.SaveToFile(mp3));
    // Once an ID3v2 tag exists it wins; its missing track gives an empty track, not the ID3v1 one.
    ExtractTagForFile(mp3, t);
    EXPECT_EQ(t.fArtist, "Two");
    EXPECT_EQ(t.fTrack, "");

    // An .ogg that is not Vorbis falls back to its ID3v2 tag.
    const QString ogg = dir.filePath("y.ogg");
    QFile::copy(mp3, ogg);
    ExtractTagForFile(ogg, t);
    EXPECT_EQ(t.fArtist, "Two");

    const QString xm = dir.filePath("z.xm");
    WriteAll(xm, "module");
    // Modules are read through the given callback; its Name becomes the title and the artist stays
    // empty.
    ExtractTagForFile(xm, t, [](const QString&, TModuleTags& m) {
        m.Name = "Module name";
        return true;
    });
    EXPECT_EQ(t.fTitle, "Module name");
    EXPECT_EQ(t.fArtist, "");
}
