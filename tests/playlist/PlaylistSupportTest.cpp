/*
 * Tests the playlist's support code: settings loading and saving, the model's locked updates for
 * command-line parameters and drops, copying and transferring selected rows, flushing, and the
 * external tool's convert and show commands. Files live in the TFilesFixture directory, created
 * through Path, File and WriteBytes. The tool test is skipped when the tool binary does not exist.
 */
#include "ClipboardFiles.h"
#include "ModelFixture.h"
#include "PlaylistModel.h"
#include "PlaylistSettings.h"

#include <QSignalSpy>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

namespace {
class PlaylistSupportTest : public TFilesFixture {};
} // namespace

TEST_F(PlaylistSupportTest, SettingsDefaultsAndOutOfRangeValues) {
    TIniFile ini(Path("config.ini"));
    TPlaylistSettings s;
    // Load takes the screen width and height; with an empty ini, Left = 1920 / 2 - 400 = 560 and
    // Top = 1080 / 2 - 170 + 170 = 540.
    s.Load(ini, 1920, 1080);
    EXPECT_EQ(s.Width, 400);
    EXPECT_EQ(s.Height, 170);
    EXPECT_EQ(s.Top, 1080 / 2 - 170 + 170);
    EXPECT_EQ(s.Left, 1920 / 2 - 400);
    EXPECT_TRUE(s.AddSubFolder && s.Counter);
    EXPECT_FALSE(s.Repeat || s.Random || s.Reverse || s.ShowSearchEngine);
    EXPECT_EQ(s.Format, 2);

    WriteBytes(Path("config.ini"), "[Playlist]\nWidth=600\nHeight=300\nFormat=7\n"
                                   "TotalTimeSongs=5\nCurrentSong=12\nCounter=0\n");
    s.Load(ini, 1920, 1080);
    // An out-of-range Format falls back to its default of 2, while TotalTimeSongs falls back to 0.
    EXPECT_EQ(s.Format, 2) << "outside 0 ... 2";
    EXPECT_EQ(s.TotalTimeSongs, 0) << "outside 0 ... 1";
    // With Height 300 the default Top becomes 540 - 300 + 170 = 410.
    EXPECT_EQ(s.Top, 1080 / 2 - 300 + 170) << "defaults use the height just read";
    EXPECT_EQ(s.Left, 1920 / 2 - 600);
    EXPECT_EQ(s.CurrentSong, 12);
    EXPECT_FALSE(s.Counter);

    s.Format = 1;
    s.TotalTimeSongs = 1;
    s.Random = true;
    s.Save(ini);
    TPlaylistSettings back;
    // A 100x100 screen still yields the saved Top, so a stored Top overrides the screen-based
    // default.
    back.Load(ini, 100, 100);
    EXPECT_EQ(back.Format, 1);
    EXPECT_EQ(back.TotalTimeSongs, 1);
    EXPECT_TRUE(back.Random);
    EXPECT_EQ(back.Top, s.Top);
}

TEST_F(PlaylistSupportTest, ParametersAndDropsRunLockedAndAreRefusedDuringOne) {
    TPlaylistModel model;
    QSignalSpy ended(&model, &TPlaylistModel::LockedUpdateEnded);
    // One parameter adds one row and emits LockedUpdateEnded exactly once.
    EXPECT_TRUE(model.ProcessParam(File("a.mp3")));
    EXPECT_EQ(model.Count(), 1);
    EXPECT_EQ(ended.count(), 1);
    model.StartLockedUpdate();
    EXPECT_FALSE(model.AddDroppedFiles({File("b.mp3")})) << "a scan lets events run: refuse";
    model.EndLockedUpdate(false);
    // The count of 3 means Path("d"), which was never written as a file, adds no row.
    EXPECT_TRUE(model.AddDroppedFiles({File("b.mp3"), File("c.ogg"), Path("d")}));
    EXPECT_EQ(model.Count(), 3);
}

TEST_F(PlaylistSupportTest, CopyTransferAndFlush) {
    TPlaylistModel model;
    for (const char* f : {"/m/a.mp3", "/m/b c.mp3", "http://r.example/s"})
        model.AddItemToListBox(MakeEntry("", "", f, 10));
    model.SetSelected(1, true);
    model.SetSelected(2, true);
    // Selected names come back in descending row order: row 2, then row 1.
    EXPECT_EQ(model.SelectedFileNames(), (QStringList{"http://r.example/s", "/m/b c.mp3"}));
    EXPECT_EQ(model.TransferRows(false).size(), 2u);
    // With true the first element is row 0, which is not selected, so true covers unselected rows
    // too.
    EXPECT_EQ(model.TransferRows(true).front(), model.ReturnPlItem(0));

    std::unique_ptr<QMimeData> mime(MakeFileListMimeData(model.SelectedFileNames()));
    // URLs pass through unchanged, while local paths become percent-encoded file URLs; each entry
    // ends in CRLF.
    EXPECT_EQ(mime->data("text/uri-list"), "http://r.example/s\r\nfile:///m/b%20c.mp3\r\n");
    // The GNOME form starts with "copy" and separates entries by newlines, with no newline at the
    // end.
    EXPECT_EQ(mime->data("x-special/gnome-copied-files"),
              "copy\nhttp://r.example/s\nfile:///m/b%20c.mp3");

    std::vector<int> progress;
    model.FlushPlaylist([&](int p) { progress.push_back(p); });
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.PlaylistTotalSeconds(), 0);
    // Three rows give progress reports of 25, 50 and 75.
    EXPECT_EQ(progress, (std::vector<int>{25, 50, 75}));
}

TEST_F(PlaylistSupportTest, ToolShowsAndConverts) {
    const QString tool = ORVESSA_BIN_DIR "/orvessa-tool";
    if (!QFile::exists(tool)) GTEST_SKIP() << "orvessa-tool is not built";
    File("song.mp3");
    const QString m3u = File("in.m3u", "#EXTM3U\r\n#EXTINF:123,Artist - Song\r\nsong.mp3\r\n"
                                       "/abs/bare - x.mp3\r\n");
    auto run = [&](const QStringList& args, int* code) {
        QProcess p;
        p.start(tool, args);
        // A tool run that hangs is abandoned after 30 seconds, and its exit code is read anyway.
        p.waitForFinished(30000);
        *code = p.exitCode();
        return p.readAllStandardOutput();
    };
    int code = -1;
    run({"playlist", "convert", m3u, Path("out.opl")}, &code);
    ASSERT_EQ(code, 0);
    const QJsonArray entries =
        QJsonDocument::fromJson(run({"playlist", "show", Path("out.opl")}, &code)).array();
    ASSERT_EQ(code, 0);
    ASSERT_EQ(entries.size(), 2);
    const QJsonObject first = entries[0].toObject();
    // Splitting "Artist - Song" at the dash keeps the spaces around it, as does " x" from "bare -
    // x".
    EXPECT_EQ(first["fArtist"].toString(), "Artist ");
    EXPECT_EQ(first["fSongLenght"].toInt(), 123);
    EXPECT_EQ(first["fFilename"].toString(), Path("song.mp3"));
    EXPECT_EQ(first["fSize"].toInt(), 4) << "looked up when the row was made";
    EXPECT_FALSE(first["fHaveTag"].toBool(true));
    // Each shown entry has exactly 14 JSON keys.
    EXPECT_EQ(first.keys().size(), 14);
    EXPECT_EQ(entries[1].toObject()["fTitle"].toString(), " x");

    run({"playlist", "show", Path("missing.pls")}, &code);
    // A missing or unreadable playlist exits with 1, and a missing file argument exits with 2.
    EXPECT_EQ(code, 1);
    run({"playlist", "show"}, &code);
    EXPECT_EQ(code, 2);
    WriteBytes(Path("bad.opl"), "junk");
    run({"playlist", "show", Path("bad.opl")}, &code);
    EXPECT_EQ(code, 1);
}
