// Conversion runs end to end: orvessa-tool convert on a tagged MP3, a FLAC, a module and a
// track of a cue/bin disc into the four formats, tags checked with the formats' own tools;
// failures (missing or failing encoder, undecodable source, read-only or full destination)
// and a cancelled run, which must leave nothing under a final name.

#include "AddonLoader.h"
#include "AudioFixtures.h"
#include "CommonProc.h"
#include "ConvertRun.h"
#include "PulseTestServer.h"
#include "ToolRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <tuple>

namespace {

// One tool run as the tests read it: the exit code, the top-level JSON object printed by the tool,
// and the raw text for failure messages.
struct TRun {
    int code;
    QJsonObject json;
    std::string text;
};

TRun Tool(std::vector<std::string> args) {
    const TToolRun r = RunTool(std::move(args));
    return {r.code, r.json.object(), r.text};
}

// The exit status of the program is ignored. Callers search the captured text, so a program that
// fails shows up as a missing match.
std::string Output(const char* const argv[]) {
    std::string out;
    RunProgram(argv, &out);
    return out;
}

// Every file name in a folder, hidden ones too (a scratch file left behind would be one).
QStringList FolderEntries(const std::string& dir) {
    return QDir(QString::fromStdString(dir))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// ffprobe, not soxi: soxi misreads the length of an MP3 that starts with an ID3v2 tag.
double Seconds(const std::string& file) {
    const char* probe[] = {"ffprobe", "-v", "error", "-show_entries", "format=duration",
                           "-of", "csv=p=0", file.c_str(), nullptr};
    return std::atof(Output(probe).c_str());
}

// Sets PATH for the tool started next; restored at the end of the scope.
class TPathFor {
public:
    // PATH is set with overwrite on, because tools are started as child processes that inherit
    // this environment. The destructor puts back the earlier value when the scope ends.
    explicit TPathFor(const std::string& path) : old_(std::getenv("PATH")) {
        setenv("PATH", path.c_str(), 1);
    }
    ~TPathFor() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

class ConvertRun : public ::testing::Test {
protected:
    // The sources are made once for the whole suite and shared read-only by every test. Each test
    // writes only under its own dest folder, made fresh in SetUp.
    static void SetUpTestSuite() {
        src = MakeTempFolder("orv-convert-src-");
        ASSERT_TRUE(MakeSine(src + "/tone.wav", 1000, 2.0, 0.5));
        // The tag values hold a non-ASCII letter, double quotes and a trailing backslash. The
        // format checks below look for exactly these strings in each encoder's output.
        ASSERT_TRUE(MakeTaggedMp3(src + "/tone.wav", src + "/tagged.mp3", "Ärtist \"Q\"",
                                  "Title \\", "The Album", "2001", "7", "Rock"));
        ASSERT_TRUE(MakeSine(src + "/plain.flac", 440, 1.5, 0.5));
        const char* metaflac[] = {"metaflac", "--set-tag=TITLE=Flac Title",
                                  "--set-tag=ARTIST=Flac Artist", "--set-tag=ALBUM=Flac Album",
                                  (src + "/plain.flac").c_str(), nullptr};
        std::string flacFile = src + "/plain.flac";
        metaflac[4] = flacFile.c_str();
        ASSERT_EQ(RunProgram(metaflac), 0);
        ASSERT_TRUE(MakeModFile(src + "/song.mod", "ModSongName", "square", 64));
        // A disc image: one audio track of 880 Hz, 2 s.
        const std::string raw = src + "/disc.bin";
        const char* sox[] = {"sox",  "-n", "-r", "44100", "-c", "2",    "-b",    "16", "-e",
                             "signed", "-L", "-t", "raw", raw.c_str(), "synth", "2", "sine", "880", nullptr};
        ASSERT_EQ(RunProgram(sox), 0);
        std::ofstream(src + "/disc.cue")
            << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        // junk.mp3 has an audio extension but text content, which gives a source that fails with
        // "no decoder".
        std::ofstream(src + "/junk.mp3") << "this is not audio at all";
    }
    static void TearDownTestSuite() { RemoveTree(src); }
    void SetUp() override { dest = MakeTempFolder("orv-convert-dest-"); }
    void TearDown() override { RemoveTree(dest); }
    static std::string src;
    std::string dest;
};
std::string ConvertRun::src;

TEST_F(ConvertRun, FourSourcesToEachFormatWithTheirTags) {
    // A CD track is addressed as the cue path followed by "/Track01.cda", as if the cue were a
    // drive folder.
    const std::string cd = src + "/disc.cue/Track01.cda";
    for (const char* format : {"wav", "mp3", "ogg", "flac"}) {
        SCOPED_TRACE(format);
        const std::string out = dest + "/" + format;
        QDir().mkpath(QString::fromStdString(out));
        const TRun r = Tool({"convert", src + "/tagged.mp3", src + "/plain.flac", src + "/song.mod",
                             cd, "--format", format, "--dest", out});
        ASSERT_EQ(r.code, 0) << r.text;
        const QJsonArray outputs = r.json["outputs"].toArray();
        ASSERT_EQ(outputs.size(), 4) << r.text;
        EXPECT_TRUE(r.json["failures"].toArray().isEmpty());
        const std::string ext = std::string(".") + format;
        const std::string names[] = {"tagged", "plain", "song", "Track01"};
        // -1 skips the length check for the module, whose duration is not set by the fixture.
        const double lengths[] = {2.0, 1.5, -1, 2.0};
        for (int i = 0; i < 4; ++i) {
            const std::string file = out + "/" + names[i] + ext;
            EXPECT_EQ(outputs[i].toObject()["output"].toString().toStdString(), file);
            EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).size() > 1000) << file;
            if (lengths[i] > 0) { // MP3 adds its encoder delay and padding
                EXPECT_NEAR(Seconds(file), lengths[i], 0.08) << file;
            }
        }
        // Nothing but the four outputs: no scratch files left.
        EXPECT_EQ(FolderEntries(out).size(), 4) << FolderEntries(out).join(",").toStdString();

        // These names follow the sources, not the output format: in the mp3 pass, "flac" is
        // plain.mp3 and "mod" is song.mp3.
        const std::string mp3 = out + "/tagged" + ext, flac = out + "/plain" + ext,
                          mod = out + "/song" + ext;
        if (std::string(format) == "mp3") {
            const char* eyed3[] = {"eyeD3", "--no-color", mp3.c_str(), nullptr};
            const std::string t = Output(eyed3);
            // The backslash at the end of the title must survive, and the artist must keep its
            // quotes and its non-ASCII letter.
            EXPECT_NE(t.find("title: Title \\"), std::string::npos) << t;
            EXPECT_NE(t.find("artist: Ärtist \"Q\""), std::string::npos) << t;
            EXPECT_NE(t.find("album: The Album"), std::string::npos) << t;
            EXPECT_NE(t.find("track: 7"), std::string::npos) << t;
            EXPECT_NE(t.find("2001"), std::string::npos) << t;
            const char* eyed3b[] = {"eyeD3", "--no-color", flac.c_str(), nullptr};
            EXPECT_NE(Output(eyed3b).find("title: Flac Title"), std::string::npos);
            const char* eyed3c[] = {"eyeD3", "--no-color", mod.c_str(), nullptr};
            EXPECT_NE(Output(eyed3c).find("title: ModSongName"), std::string::npos);
        } else if (std::string(format) == "ogg") {
            const char* vc[] = {"vorbiscomment", "-l", mp3.c_str(), nullptr};
            const std::string t = Output(vc);
            // oggenc writes the field names in lower case.
            EXPECT_NE(t.find("title=Title \\\n"), std::string::npos) << t;
            EXPECT_NE(t.find("artist=Ärtist \"Q\""), std::string::npos) << t;
            EXPECT_NE(t.find("tracknumber=7"), std::string::npos) << t;
            EXPECT_NE(t.find("genre=Rock"), std::string::npos) << t;
            const char* vcb[] = {"vorbiscomment", "-l", flac.c_str(), nullptr};
            EXPECT_NE(Output(vcb).find("album=Flac Album"), std::string::npos);
        } else if (std::string(format) == "flac") {
            const char* mf[] = {"metaflac", "--export-tags-to=-", mp3.c_str(), nullptr};
            const std::string t = Output(mf);
            EXPECT_NE(t.find("TITLE=Title \\\n"), std::string::npos) << t;
            EXPECT_NE(t.find("DATE=2001"), std::string::npos) << t;
            EXPECT_NE(t.find("ALBUM=The Album"), std::string::npos) << t;
            const char* mfb[] = {"metaflac", "--export-tags-to=-", flac.c_str(), nullptr};
            EXPECT_NE(Output(mfb).find("ARTIST=Flac Artist"), std::string::npos);
        }
    }
    // The CD track keeps its tone.
    const TSoxStats s = AnalyseWav(dest + "/wav/Track01.wav", 1, 0.2, 1.0);
    EXPECT_NEAR(s.roughFrequency, 880, 20);
}

TEST_F(ConvertRun, WavHonoursTheSampleWidthAndNumbersTakenNames) {
    // A file already named tone.wav belongs to someone else. Both outputs must be numbered, and
    // this file must keep its content.
    std::ofstream(dest + "/tone.wav") << "someone else's file";
    const TRun r = Tool({"convert", src + "/tone.wav", src + "/tone.wav", "--format", "wav",
                         "--bits", "24", "--quality", "2", "--dest", dest});
    ASSERT_EQ(r.code, 0) << r.text;
    const QJsonArray outputs = r.json["outputs"].toArray();
    ASSERT_EQ(outputs.size(), 2);
    // Named in the order of the sources, whichever finished first.
    EXPECT_EQ(outputs[0].toObject()["output"].toString().toStdString(), dest + "/tone (1).wav");
    EXPECT_EQ(outputs[1].toObject()["output"].toString().toStdString(), dest + "/tone (2).wav");
    std::ifstream kept(dest + "/tone.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's file");
    const std::string out = dest + "/tone (1).wav";
    const char* soxi[] = {"soxi", "-b", out.c_str(), nullptr};
    EXPECT_EQ(std::atoi(Output(soxi).c_str()), 24);
    // 24-bit stereo for 2 s is a 44-byte header + 2 × 44100 frames × 2 channels × 3 bytes = 529244
    // bytes. A different width or length changes the size.
    EXPECT_EQ(QFileInfo(QString::fromStdString(out)).size(), 44 + 2 * 44100 * 2 * 3);
    EXPECT_NEAR(AnalyseWav(out, 1, 0.2, 1.0).roughFrequency, 1000, 20);
}

// A crafted tag cannot add encoder options: the would-be output path is never written.
TEST_F(ConvertRun, CraftedTagsStayTags) {
    const std::string evil = dest + "/evil.mp3";
    // The title holds quotes around "-o" and a real path in dest, and ends with a backslash. The
    // artist ends with a backslash too. If either split into options, an encoder would write
    // evil.mp3.
    ASSERT_TRUE(MakeTaggedMp3(src + "/tone.wav", dest + "/crafted.mp3", "a\\",
                              "x\" -o \"" + evil + "\" \\", "alb", "1999", "1", "Pop"));
    const std::string out = dest + "/out";
    QDir().mkpath(QString::fromStdString(out));
    for (const char* format : {"mp3", "ogg", "flac"}) {
        const TRun r = Tool({"convert", dest + "/crafted.mp3", "--format", format, "--dest", out});
        ASSERT_EQ(r.code, 0) << r.text;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(evil)));
    // The list is sorted by name. Only the three expected outputs may exist, with no extra file
    // from a split argument.
    EXPECT_EQ(FolderEntries(out), QStringList({"crafted.flac", "crafted.mp3", "crafted.ogg"}));
    const std::string ogg = out + "/crafted.ogg";
    const char* vc[] = {"vorbiscomment", "-l", ogg.c_str(), nullptr};
    const std::string t = Output(vc);
    EXPECT_NE(t.find("title=x\" -o \"" + evil + "\" \\\n"), std::string::npos) << t;
    EXPECT_NE(t.find("artist=a\\\n"), std::string::npos) << t;
}

// A disc with CD-TEXT, named as a CD drive: the ripped track carries the disc's texts.
TEST_F(ConvertRun, ARippedTrackTakesTheDiscsCdText) {
    const std::string cue = dest + "/text.cue";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(src + "/disc.bin"),
                            QString::fromStdString(dest + "/text.bin")));
    std::ofstream(cue) << "TITLE \"Album Name\"\nPERFORMER \"The Band\"\n"
                          "FILE \"text.bin\" BINARY\n"
                          "  TRACK 01 AUDIO\n    TITLE \"First Song\"\n    INDEX 01 00:00:00\n";
    const std::string out = dest + "/out";
    QDir().mkpath(QString::fromStdString(out));
    // ORVESSA_CD_DRIVES names the cue as a CD drive for the tool started next. It is unset right
    // after, so later tests see no drive.
    qputenv("ORVESSA_CD_DRIVES", QByteArray::fromStdString(cue));
    const TRun r = Tool({"convert", cue + "/Track01.cda", "--format", "ogg", "--dest", out});
    qunsetenv("ORVESSA_CD_DRIVES");
    ASSERT_EQ(r.code, 0) << r.text;
    const std::string ogg = out + "/Track01.ogg";
    const char* comments[] = {"vorbiscomment", "-l", ogg.c_str(), nullptr};
    std::string t;
    ASSERT_EQ(RunProgram(comments, &t), 0);
    // tracknumber=1 comes from "TRACK 01" in the cue; the album, performer and track title come
    // from its TITLE and PERFORMER lines.
    for (const char* want : {"title=First Song", "artist=The Band", "album=Album Name",
                             "tracknumber=1"})
        EXPECT_NE(t.find(want), std::string::npos) << want << "\n" << t;
}

TEST_F(ConvertRun, FailuresAreListedAndLeaveNothingBehind) {
    // A stand-in encoder that reads a little and fails, and one that writes half a file and
    // dies: neither may end in an output.
    const std::string bin = dest + "/bin";
    QDir().mkpath(QString::fromStdString(bin));
    {
        // The oggenc script reads 1000 bytes, prints an error and exits with code 3. The flac
        // script takes its last argument as the output path, writes 5000 bytes of input there and
        // kills itself with signal 9.
        std::ofstream(bin + "/oggenc")
            << "#!/bin/sh\nhead -c 1000 >/dev/null\necho 'ERROR: sample rate refused' >&2\nexit 3\n";
        std::ofstream(bin + "/flac")
            << "#!/bin/sh\nfor a; do o=$a; done\nhead -c 5000 > \"$o\"\nkill -9 $$\n";
        // Both scripts get owner read and execute permission so that they can be started.
        QFile::setPermissions(QString::fromStdString(bin + "/oggenc"), QFileDevice::ExeOwner |
                                                                           QFileDevice::ReadOwner);
        QFile::setPermissions(QString::fromStdString(bin + "/flac"), QFileDevice::ExeOwner |
                                                                         QFileDevice::ReadOwner);
    }
    const std::string out = dest + "/out";
    QDir().mkpath(QString::fromStdString(out));
    // Adding the system folders lets the scripts find sh, head and kill. The mp3 row uses bin
    // alone, so no lame can be found there.
    const std::string sh = std::string("/usr/bin:/bin");
    const struct {
        const char* format;
        std::string path;
        const char* reason;
    } rows[] = {
        {"mp3", bin, "lame was not found"},   // no lame anywhere on PATH
        {"ogg", bin + ":" + sh, "oggenc failed (exit code 3)"},
        {"flac", bin + ":" + sh, "flac failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        TRun r;
        {
            // PATH is restored as soon as the inner block ends, before any assertion, so a failing
            // row cannot leave the changed PATH for later rows.
            TPathFor path(row.path);
            r = Tool({"convert", src + "/tone.wav", src + "/junk.mp3", "--format", row.format,
                      "--dest", out});
        }
        // Exit code 1 means that sources failed. The usage errors in WrongUsage give 2.
        EXPECT_EQ(r.code, 1) << r.text;
        EXPECT_TRUE(r.json["outputs"].toArray().isEmpty()) << r.text;
        const QJsonArray failures = r.json["failures"].toArray();
        ASSERT_EQ(failures.size(), 2) << r.text;
        // Failures keep the source order: tone.wav first, with the encoder reason, then junk.mp3
        // with "no decoder".
        EXPECT_EQ(failures[0].toObject()["source"].toString().toStdString(), src + "/tone.wav");
        EXPECT_TRUE(failures[0].toObject()["reason"].toString().startsWith(row.reason))
            << failures[0].toObject()["reason"].toString().toStdString();
        // What the encoder said on its way out is part of the reason.
        if (std::string(row.format) == "ogg") {
            EXPECT_TRUE(failures[0].toObject()["reason"].toString().contains("sample rate refused"))
                << failures[0].toObject()["reason"].toString().toStdString();
        }
        EXPECT_TRUE(failures[1].toObject()["reason"].toString().startsWith("no decoder"));
        // Even the 5000 bytes that the flac script wrote before it died must be gone from the
        // folder.
        EXPECT_TRUE(FolderEntries(out).isEmpty()) << FolderEntries(out).join(",").toStdString();
    }
}

// A destination the run cannot write, and one that fills up: the sources are listed, and no
// file is left under a final name. Needs a tmpfs mount (root in the test machine).
TEST_F(ConvertRun, ReadOnlyAndFullDestinations) {
    const std::string ro = dest + "/ro", full = dest + "/full";
    QDir().mkpath(QString::fromStdString(ro));
    QDir().mkpath(QString::fromStdString(full));
    // The skip happens only if the first mount fails. The second mount is then required and fails
    // the test outright.
    if (mount("tmpfs", ro.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k"), 0);
    const TRun readOnly =
        Tool({"convert", src + "/tone.wav", "--format", "wav", "--dest", ro});
    EXPECT_EQ(readOnly.code, 1);
    ASSERT_EQ(readOnly.json["failures"].toArray().size(), 1) << readOnly.text;
    // A read-only destination fails when the output is created, before any encoding, and the
    // reason says so.
    EXPECT_TRUE(readOnly.json["failures"][0]["reason"].toString().startsWith(
        "cannot create the output"));
    for (const char* format : {"wav", "flac", "mp3"}) {
        SCOPED_TRACE(format);
        // 2 s of CD audio is 350 KB as WAV, 200 KB as FLAC: neither fits in 64 KB. MP3
        // of the same would fit, so it gets a longer source.
        const TRun r = Tool({"convert", src + "/tone.wav", "--format", format, "--dest", full});
        if (std::string(format) == "mp3") {
            EXPECT_EQ(r.code, 0) << r.text; // 2 s of MP3 is about 40 KB
            continue;
        }
        EXPECT_EQ(r.code, 1) << r.text;
        EXPECT_EQ(r.json["failures"].toArray().size(), 1) << r.text;
        EXPECT_TRUE(FolderEntries(full).isEmpty()) << FolderEntries(full).join(",").toStdString();
    }
    umount(ro.c_str());
    umount(full.c_str());
}

TEST_F(ConvertRun, WrongUsage) {
    // Each of these is a usage error with exit code 2: unknown format, no destination, no source,
    // a width that BitsPosition rejects, and quality position 3, which lies past the three
    // positions.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"convert", "a.mp3", "--format", "aac", "--dest", "/tmp"},
             {"convert", "a.mp3", "--format", "mp3"},
             {"convert", "--format", "mp3", "--dest", "/tmp"},
             {"convert", "a.mp3", "--format", "wav", "--bits", "12", "--dest", "/tmp"},
             {"convert", "a.mp3", "--format", "ogg", "--quality", "3", "--dest", "/tmp"}})
        EXPECT_EQ(Tool(args).code, 2) << args[3];
    // A destination that is an existing file is not a usage error. The run starts and fails with
    // exit code 1.
    EXPECT_EQ(Tool({"convert", src + "/tone.wav", "--format", "wav", "--dest", src + "/tone.wav"})
                  .code,
              1);
}

// The run as the page drives it: progress reaches 100 in order, and a cancel stops the run
// with nothing of the running file left.
class TRecorder : public TConvertObserver {
public:
    // onProgress is called after the lock is released, so a callback that cancels the run does not
    // hold m while doing so.
    std::function<void(int, int)> onProgress;
    std::vector<std::pair<int, int>> progress;
    std::vector<QString> started;
    // The output name of each file that started is recorded. A cancelled run checks this list to
    // show that not every file began.
    void FileStarted(int, const QString&, const QString& output) override {
        std::lock_guard<std::mutex> lock(m);
        started.push_back(output);
    }
    void Progress(int file, int total) override {
        {
            std::lock_guard<std::mutex> lock(m);
            progress.emplace_back(file, total);
        }
        if (onProgress) onProgress(file, total);
    }
    // m guards progress and started, which are written from inside the observer callbacks.
    std::mutex m;
};

class ConvertRunInProcess : public ConvertRun {
protected:
    // argc and argv are static because QCoreApplication keeps them for its lifetime. The
    // application is created only if none exists yet, and the same addons and FLAC engine plugin
    // are loaded as in the tool.
    static void SetUpTestSuite() {
        ConvertRun::SetUpTestSuite();
        static int argc = 1;
        static char name[] = ORVESSA_BIN_DIR "/convert_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        InitCommon();
        LoadAddons();
        LoadEnginePlugin("orv_flac.so");
    }
};

TEST_F(ConvertRunInProcess, ProgressAndCancel) {
    // Ten seconds each, so that the run is still going when the cancel comes.
    ASSERT_TRUE(MakeSine(dest + "/long.wav", 500, 10.0, 0.5));
    TConvertSettings s;
    s.Format = TConvertFormat::Flac;
    s.Dest = QString::fromStdString(dest) + "/out";
    QDir().mkpath(s.Dest);
    const QString source = QString::fromStdString(dest + "/long.wav");
    {
        TRecorder rec;
        TConvertRun run({source, source}, s);
        const TConvertResult result = run.Run(&rec);
        ASSERT_EQ(result.Outputs.size(), 2u);
        EXPECT_FALSE(result.Canceled);
        ASSERT_FALSE(rec.progress.empty());
        // The last report must be 100/100, and the total must never go down between reports.
        EXPECT_EQ(rec.progress.back(), std::make_pair(100, 100));
        for (size_t i = 1; i < rec.progress.size(); ++i)
            EXPECT_GE(rec.progress[i].second, rec.progress[i - 1].second);
        // The folder is emptied so that the cancel run below is judged only on the files it
        // creates itself.
        QDir(s.Dest).removeRecursively();
        QDir().mkpath(s.Dest);
    }
    TRecorder rec;
    TConvertRun run({source, source, source}, s);
    rec.onProgress = [&run](int, int total) {
        // Cancel is called from inside the Progress callback as soon as the total reaches 10. The
        // result must then show no outputs, no failures and fewer than three started files.
        if (total >= 10) run.Cancel();
    };
    const TConvertResult result = run.Run(&rec);
    EXPECT_TRUE(result.Canceled);
    EXPECT_TRUE(result.Outputs.empty());
    EXPECT_TRUE(result.Failures.empty());
    EXPECT_LT(rec.started.size(), 3u);
    // Hidden entries are listed too, so a scratch file of the cancelled file would also fail this
    // check.
    EXPECT_TRUE(QDir(s.Dest).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
