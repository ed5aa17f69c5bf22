// The tag editor window, driven as the playlist would drive it.
#include "EditTags.h"
#include "FileNames.h"
#include "ID3v1.h"
#include "ID3v2.h"
#include "Languages.h"
#include "OggVorbis.h"
#include "TagTestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Fixture that builds a small playlist in items, opens a TEditTags window over it through a host
// made of lambdas, and records what the editor reports: ShowMessage texts go to messages,
// TagsChanged entries to changed. Each test calls add() for every row first, then open() once, and
// finds controls by object name.
class EditTagsTest : public ::testing::Test {
protected:
    // Creates the widgets application once if none exists yet. argc and argv are static because
    // QApplication keeps referring to them for its whole life.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tags_editor_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp) new QApplication(argc, argv);
    }

    QTemporaryDir dir;
    std::vector<TPlaylistItem> items;
    QStringList messages;
    std::vector<pPlaylistItem> changed; // entries the list was told to read again
    int selected = 0;
    std::unique_ptr<TEditTags> editor;

    // Appends a row marked as already holding read tags (fHaveTag true), so a test can see the
    // editor clear the flag after writing.
    void add(const QString& file, bool zip = false) {
        TPlaylistItem it;
        it.SetFilename(file);
        it.SetExtension(LowerExt(file));
        it.fIsZip = zip;
        it.fHaveTag = true;
        items.push_back(it);
    }

    // ReturnPlItem hands out pointers into items, so every add() must come before open(). Growing
    // the vector afterwards would leave the editor holding dangling pointers.
    void open() {
        TEditTagsHost host;
        host.SelectedIndex = [this] { return selected; };
        host.RowCount = [this] { return int(items.size()); };
        host.ReturnPlItem = [this](int i) {
            return i >= 0 && i < int(items.size()) ? &items[size_t(i)] : nullptr;
        };
        // Every zipped entry yields the same extracted.mp3, copied again from zipped-original.mp3.
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        host.ExtractZipTempFile = [this](pPlaylistItem) {
            const QString copy = dir.filePath("extracted.mp3");
            QFile::remove(copy);
            QFile::copy(dir.filePath("zipped-original.mp3"), copy);
            return copy;
        };
        // Any path gets this fixed name, message, two instruments and one sample, and the call
        // reports success.
        host.ReadModuleTags = [](const QString&, TModuleTags& m) {
            m.Name = "Tracker song";
            m.Message = "Greetings";
            m.Instruments = {"Bass", "Lead"};
            m.Samples = {"kick"};
            return true;
        };
        host.ShowMessage = [this](const QString& t) { messages << t; };
        host.TagsChanged = [this](pPlaylistItem e) { changed.push_back(e); };
        editor = std::make_unique<TEditTags>(host);
        editor->show();
    }

    // Tries a QLineEdit first, then a QLabel. An unknown name records a non-fatal failure and
    // returns an empty string.
    QString text(const char* name) {
        if (auto* e = editor->findChild<QLineEdit*>(name)) return e->text();
        if (auto* l = editor->findChild<QLabel*>(name)) return l->text();
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    void setText(const char* name, const QString& v) {
        editor->findChild<QLineEdit*>(name)->setText(v);
    }
    void click(const char* name) { editor->findChild<QPushButton*>(name)->click(); }
    // The name of the page in front shows which reader the editor chose for the entry.
    QString front() { return editor->Pages()->currentWidget()->objectName(); }
    void screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("ORVESSA_SCREENSHOT_DIR");
        if (!folder.isEmpty()) editor->grab().save(QDir(folder).filePath(name + ".png"));
    }
};
} // namespace

// Walks seven rows in order: 0 both tags, 1 ID3v1 only, 2 Ogg, 3 WAV, 4 module, 5 stream URL, 6
// missing file. Each row must bring its own page forward with the file's values.
TEST_F(EditTagsTest, PagesFollowTheEntryAndWalkThePlaylist) {
    const QString both = MakeMp3(dir.path(), "both.mp3");
    const QString only1 = MakeMp3(dir.path(), "only1.mp3");
    const QString ogg = MakeOgg(dir.path(), "song.ogg");
    // Only the mp3 and ogg results are checked; they come back empty when the encoders are
    // missing.
    if (both.isEmpty() || ogg.isEmpty()) GTEST_SKIP() << "lame, oggenc or sox is not installed";
    TID3v1 v1;
    v1.SetTitle("V1 title");
    v1.SetGenreID(200);
    ASSERT_TRUE(v1.SaveToFile(both));
    ASSERT_TRUE(v1.SaveToFile(only1));
    TID3v2 v2;
    v2.SetTitle("V2 title");
    v2.SetArtist(QString::fromUtf8("Sigur Rós"));
    ASSERT_TRUE(v2.SaveToFile(both));
    TOggVorbis vorbis;
    ASSERT_TRUE(vorbis.ReadFromFile(ogg));
    vorbis.Title = "Ogg title";
    vorbis.Track = 4;
    ASSERT_TRUE(vorbis.SaveTag(ogg));
    const QString wav = dir.filePath("a.wav");
    // 75.4 seconds at 22050 Hz mono, so the WAV page shows 01:15: 75 whole seconds with the
    // fraction dropped.
    RunTool("sox",
            {"-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "75.4", "sine", "300"});
    const QString xm = dir.filePath("m.xm");
    WriteAll(xm, "not really a module; the engine stands in");

    add(both);
    add(only1);
    add(ogg);
    add(wav);
    add(xm);
    add("http://radio.example/stream.mp3");
    add(dir.filePath("gone.mp3"));
    open();

    // The ID3v2 page comes first for a file with both tags. Size2 is the 4096-byte padded tag, and
    // TrackNr2 is empty because no ID3v2 track was set, while the ID3v1 page shows 0. Genre 200
    // has no name and appears as combo index 0.
    EXPECT_EQ(front(), "ID3V2Sheet");
    EXPECT_EQ(text("Title2"), "V2 title");
    EXPECT_EQ(text("Artist2"), QString::fromUtf8("Sigur Rós"));
    EXPECT_EQ(text("TagVersion2"), "2.3");
    EXPECT_EQ(text("Size2"), "4096 bytes");
    EXPECT_EQ(text("TrackNr2"), "");
    EXPECT_EQ(text("Title"), "V1 title");
    EXPECT_EQ(text("TrackNr"), "0");
    EXPECT_EQ(text("TagVersion"), "1.0");
    EXPECT_EQ(editor->findChild<QComboBox*>("GenreComboBox")->currentIndex(), 0);
    EXPECT_TRUE(editor->findChild<QPushButton*>("SaveTag2")->isEnabled());
    EXPECT_FALSE(editor->findChild<QPushButton*>("SaveTagOGG")->isEnabled());
    screenshot("mp3");

    // Row 1 has only an ID3v1 tag, so its page comes forward while the ID3v2 page reports no tag.
    click("NextBtn2");
    EXPECT_EQ(front(), "ID3V1Sheet");
    EXPECT_EQ(text("TagExists2"), "No");

    click("NextBtn");
    EXPECT_EQ(front(), "OGGVorbisSheet");
    EXPECT_EQ(text("TitleOgg"), "Ogg title");
    EXPECT_EQ(text("TrackNoOgg"), "4");
    EXPECT_EQ(text("lbSamplingRateOGGValue"), "44100 Hz");
    EXPECT_EQ(text("lbLengthOggValue"), "0:01");
    EXPECT_FALSE(text("lbVendor1OGGValue").isEmpty());
    EXPECT_FALSE(editor->findChild<QPushButton*>("SaveTag")->isEnabled());
    screenshot("ogg");

    click("NextBtnOGG");
    EXPECT_EQ(front(), "WAVSheet");
    EXPECT_EQ(text("ValidHeaderWAV"), "Yes");
    EXPECT_EQ(text("DurationWAV"), "01:15");
    EXPECT_EQ(text("SampleRateWAV"), "22050 hz");
    EXPECT_EQ(text("HeaderSizeWAV"), "44 bytes");
    EXPECT_EQ(text("ChannelModeWAV"), "Mono");
    screenshot("wav");

    click("NextBtnWav");
    EXPECT_EQ(front(), "MusicSheet");
    EXPECT_EQ(text("MusicNameXM"), "Tracker song");
    // Both lists number their entries from 1.
    EXPECT_EQ(editor->findChild<QListWidget*>("InstrumentsXM")->item(1)->text(), "2 Lead");
    EXPECT_EQ(editor->findChild<QListWidget*>("SamplesXM")->item(0)->text(), "1 kick");
    screenshot("module");

    messages.clear();
    click("NextBtnXM"); // the stream: everything empty, no message
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(text("MusicNameXM"), "");
    click("NextBtnXM"); // a missing file is reported once
    EXPECT_EQ(messages, QStringList{"The file does not exist: " + dir.filePath("gone.mp3")});
    // Next from the last row (6) wraps to row 0, and Previous from row 0 wraps back to 6.
    click("NextBtn2"); // wraps to the first row
    EXPECT_EQ(editor->CurrentIndex(), 0);
    click("PrevBtn2");
    EXPECT_EQ(editor->CurrentIndex(), 6);
}

TEST_F(EditTagsTest, SaveAndRemoveReportAndRefresh) {
    const QString mp3 = MakeMp3(dir.path(), "s.mp3");
    if (mp3.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";
    TID3v1 v1;
    v1.SetGenreID(200);
    ASSERT_TRUE(v1.SaveToFile(mp3));
    add(mp3);
    open();

    // Surrounding spaces are trimmed on save, and the negative track is not kept: the reloaded
    // field is empty.
    setText("Title2", QString::fromUtf8("  Nový název ☃ "));
    setText("TrackNr2", "-4");
    click("SaveTag2");
    EXPECT_EQ(messages.last(), "Tag succesfully saved!");
    EXPECT_FALSE(items[0].fHaveTag);
    EXPECT_EQ(text("Title2"), QString::fromUtf8("Nový název ☃"));
    EXPECT_EQ(text("TrackNr2"), "");
    EXPECT_EQ(text("TagExists2"), "Yes");

    // Genre 200 shows the empty entry and is saved as 255.
    setText("TrackNr", "x");
    // The non-numeric track is saved as 0, and genre 200, shown as the empty entry, is saved as
    // 255.
    click("SaveTag");
    EXPECT_EQ(messages.last(), "Tag succesfully saved!");
    TID3v1 back;
    ASSERT_TRUE(back.ReadFromFile(mp3));
    EXPECT_EQ(back.GenreID(), 255);
    EXPECT_EQ(back.Track(), 0);

    click("RemoveTag2");
    EXPECT_EQ(messages.last(), "Tag succesfully removed!");
    EXPECT_EQ(text("TagExists2"), "No");
    click("RemoveTag2");
    EXPECT_EQ(messages.last(), "Can not remove tag from the file: " + mp3);
    screenshot("mp3-after-remove");
}

// The caption follows the row. A local entry shows its file name and a zipped entry its name
// inside the archive. A stream shows the bare title, and a byte that is not valid UTF-8 appears as
// U+FFFD.
TEST_F(EditTagsTest, TheCaptionNamesTheEntrysFile) {
    add(dir.filePath("Artist - Song.mp3"));
    add(dir.filePath("album.zip/cd1/track.mp3"), true); // not the extracted copy's name
    add("http://radio.example/stream.mp3");
    add(FileNameFromBytes(QByteArray(dir.filePath("caf").toUtf8() + "\xe9.mp3")));
    const QString want[] = {"Tags Editor - Artist - Song.mp3", "Tags Editor - track.mp3",
                            "Tags Editor", QString::fromUtf8("Tags Editor - caf\uFFFD.mp3")};
    open();
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(editor->Caption(), want[row]);
        EXPECT_EQ(editor->windowTitle(), QString(want[row]).replace("Tags Editor", "Tag Editor"));
        editor->NextBtnClick();
    }
    EXPECT_EQ(editor->CurrentIndex(), 0);
    EXPECT_EQ(editor->Caption(), want[0]) << "the walk came round to the first row again";
}

// TagsChanged fires only after a successful save or removal. It does not fire for a removal with
// nothing to remove, or for a save that fails because the file is gone.
TEST_F(EditTagsTest, OnlyAWrittenFileMakesTheListReadTheEntryAgain) {
    const QString mp3 = MakeMp3(dir.path(), "s.mp3");
    if (mp3.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";
    add(mp3);
    open();
    setText("Title2", "New");
    click("SaveTag2");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.back(), &items[0]);
    EXPECT_FALSE(items[0].fHaveTag) << "told after the entry was marked unread";
    click("RemoveTag2");
    EXPECT_EQ(changed.size(), 2u);
    click("RemoveTag2"); // nothing to remove: the file is not written
    EXPECT_EQ(changed.size(), 2u);
    QFile::remove(mp3);
    click("SaveTag");
    EXPECT_EQ(messages.last(), "Can not save tag to the file: " + mp3);
    EXPECT_EQ(changed.size(), 2u);
}

TEST_F(EditTagsTest, ZippedEntryIsEditedInItsExtractedCopy) {
    const QString original = MakeMp3(dir.path(), "zipped-original.mp3");
    if (original.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";
    const QByteArray before = ReadAll(original);
    add(dir.filePath("album.zip/track.mp3"), true);
    open();
    EXPECT_EQ(editor->CurrentFile(), dir.filePath("extracted.mp3"));
    setText("Title2", "Inside");
    click("SaveTag2");
    EXPECT_EQ(messages.last(), "Tag succesfully saved!");
    EXPECT_EQ(ReadAll(original), before);
    TID3v2 t;
    ASSERT_TRUE(t.ReadFromFile(dir.filePath("extracted.mp3")));
    EXPECT_EQ(t.Title(), "Inside");
}

// A WMA file made with ffmpeg brings its page forward with metadata and stream values. Saving
// keeps the typed album, and removing empties the fields.
TEST_F(EditTagsTest, WmaPageShowsAndSavesAttributes) {
    if (!HaveTool("ffmpeg") || !HaveTool("sox")) GTEST_SKIP() << "ffmpeg or sox is not installed";
    const QString wav = dir.filePath("t.wav"), wma = dir.filePath("t.wma");
    RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"});
    ASSERT_FALSE(RunTool("ffmpeg", {"-v", "quiet", "-y", "-i", wav, "-c:a", "wmav2", "-metadata",
                                    "title=Wma title", "-metadata", "artist=Wma artist", wma})
                     .isNull());
    add(wma);
    open();
    EXPECT_EQ(front(), "WMASheet");
    EXPECT_EQ(text("TitleWMA"), "Wma title");
    EXPECT_EQ(text("ArtistWMA"), "Wma artist");
    EXPECT_EQ(text("lbSamplingrateWMAValue"), "44100 Hz");
    EXPECT_EQ(text("lbChannelsWMAValue"), "2");
    EXPECT_TRUE(text("lbLengthWMAValue").startsWith("0:02."));
    screenshot("wma");
    setText("AlbumWMA", "New album");
    click("SaveTagWMA");
    EXPECT_EQ(messages.last(), "Tag succesfully saved!");
    EXPECT_EQ(text("AlbumWMA"), "New album");
    click("RemoveTagWMA");
    EXPECT_EQ(messages.last(), "Tag succesfully removed!");
    EXPECT_EQ(text("TitleWMA"), "");
}

// A language change through the global TLanguages retranslates labels and constants in the open
// editor, while values read from the file stay. SetCurrent(0) restores the first language so the
// editor shows Yes again.
TEST_F(EditTagsTest, LanguageChangeTranslatesAndReloads) {
    const QString mp3 = MakeMp3(dir.path(), "l.mp3");
    if (mp3.isEmpty()) GTEST_SKIP() << "lame or sox is not installed";
    TID3v2 v2;
    v2.SetTitle("Kept");
    ASSERT_TRUE(v2.SaveToFile(mp3));
    add(mp3);
    open();
    const QString lang = dir.filePath("Lang");
    QDir().mkpath(lang);
    // Holds a display name, the constant for Yes, and one editor label keyed by object name and
    // property.
    WriteAll(lang + "/fr.lng", QString::fromUtf8("[Language]\nName=Français\n[Constants]\n"
                                                 "SYes=Oui\n[TagEditor]\nTitle2Label.text=Titre\n")
                                   .toUtf8());
    TLanguages::instance().ScanFolder(lang);
    TLanguages::instance().SetCurrent(1);
    EXPECT_EQ(editor->findChild<QLabel*>("Title2Label")->text(), "Titre");
    EXPECT_EQ(text("TagExists2"), "Oui");
    EXPECT_EQ(text("Title2"), "Kept");
    TLanguages::instance().SetCurrent(0);
    EXPECT_EQ(text("TagExists2"), "Yes");
    // Value labels are emptied with their page, captions stay.
    editor->ClearAllWMA();
    EXPECT_EQ(editor->findChild<QLabel*>("lbSizeWMAValueLabel")->text(), "Size");
}
