// orvessa-tool's engine commands: addons, info, scan, decode and play, their JSON shapes and
// exit codes.

#include "AudioFixtures.h"
#include "PulseTestServer.h"
#include "ToolRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <zip.h>

namespace {

using TRun = TToolRun;

// Shorthand for RunTool; each call is one run of orvessa-tool whose exit code, output text and
// parsed JSON land in the returned TRun.
TRun Tool(std::vector<std::string> args) {
    return RunTool(std::move(args));
}

// All tests of this suite share one temporary folder, made once before the first test and removed
// after the last.
class ToolEngineCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sDir = MakeTempFolder("orv-tool-engine-"); }
    static void TearDownTestSuite() { RemoveTree(sDir); }
    // Joins a bare name to the shared folder; tests must pick distinct names, since the folder is
    // shared.
    static std::string File(const char* name) { return sDir + "/" + name; }
    static std::string sDir;
};
std::string ToolEngineCommands::sDir;

TEST_F(ToolEngineCommands, AddonsListsEveryRegistrationInOrder) {
    const TRun r = Tool({"addons"});
    ASSERT_EQ(r.code, 0) << r.text;
    const QJsonArray list = r.json.array();
    // The registration list holds exactly 19 entries; adding or removing one changes this count
    // and the indexes checked below.
    ASSERT_EQ(list.size(), 19);
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject o = list[i].toObject();
        // order is 1-based, so entry i carries i + 1.
        EXPECT_EQ(o["order"].toInt(), i + 1);
        for (const char* key : {"name", "extensions", "label", "required", "available"})
            EXPECT_TRUE(o.contains(key)) << key;
    }
    // Index 3, the fourth registration, is orv_fx.so: installed and required.
    EXPECT_EQ(list[3].toObject()["name"].toString(), "orv_fx.so");
    EXPECT_TRUE(list[3].toObject()["available"].toBool());
    EXPECT_TRUE(list[3].toObject()["required"].toBool());
    // Index 12 is the registration for FLAC, listing only that one extension.
    EXPECT_EQ(list[12].toObject()["extensions"].toArray(), QJsonArray({"flac"}));
    // An extra argument gives exit code 2, the code these tests expect for wrong arguments.
    EXPECT_EQ(Tool({"addons", "extra"}).code, 2);
}

TEST_F(ToolEngineCommands, InfoDescribesEachFileOrItsError) {
    const std::string wav = File("i.wav"), mp3 = File("i.mp3"), mod = File("i.mod"),
                      bad = File("bad.mp3");
    ASSERT_TRUE(MakeSine(wav, 440, 1.5));
    ASSERT_TRUE(MakeTaggedMp3(wav, mp3, "Artist", "Title", "Album", "1999", "3", "Rock"));
    ASSERT_TRUE(MakeModFile(mod, "mod name", "smp", 8));
    // Plain text under an .mp3 name, so that reading it fails however the type is guessed.
    FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("not audio at all", f);
    std::fclose(f);
    const TRun r = Tool({"info", wav, mp3, mod, bad});
    ASSERT_EQ(r.code, 1) << r.text; // one file failed; every file still has its result

    const QJsonArray list = r.json.array();
    ASSERT_EQ(list.size(), 4);
    const QJsonObject w = list[0].toObject(), m = list[1].toObject(), t = list[2].toObject(),
                      b = list[3].toObject();
    EXPECT_EQ(w["addon"].toString(), "core");
    EXPECT_EQ(w["freq"].toInt(), 44100);
    EXPECT_EQ(w["chans"].toInt(), 2);
    // 1.5 s at 44100 frames per second with 4 bytes per frame (two channels of 16 bits) gives
    // 264600 bytes.
    EXPECT_EQ(w["length_bytes"].toDouble(), 1.5 * 44100 * 4);
    EXPECT_DOUBLE_EQ(w["length_seconds"].toDouble(), 1.5);
    // A plain WAV has no music name, so the field is present but empty.
    EXPECT_EQ(w["music_name"].toString(), "");
    EXPECT_EQ(m["artist"].toString(), "Artist");
    EXPECT_EQ(m["title"].toString(), "Title");
    EXPECT_EQ(m["album"].toString(), "Album");
    EXPECT_EQ(m["year"].toString(), "1999");
    EXPECT_EQ(m["track"].toString(), "3");
    EXPECT_EQ(m["genre"].toString(), "Rock");
    EXPECT_EQ(t["addon"].toString(), "module");
    EXPECT_EQ(t["music_name"].toString(), "mod name");
    // A failed file is still reported under the path it was given, with a positive error number
    // beside it.
    EXPECT_EQ(b["file"].toString().toStdString(), bad);
    EXPECT_GT(b["error"].toInt(), 0);
    EXPECT_EQ(Tool({"info"}).code, 2);
}

// A folder as the library adds it: its own files, a sub-folder's, an archive's member (read
// from a copy) and the entries of a playlist found there, one of them missing; files of other
// kinds are left out.
TEST_F(ToolEngineCommands, ScanAddsAFolderAsTheLibraryDoesAndReadsEveryEntry) {
    const std::string dir = File("scan");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir + "/sub")));
    const std::string wav = dir + "/a.wav", mp3 = dir + "/sub/b.mp3";
    ASSERT_TRUE(MakeSine(wav, 440, 0.5));
    ASSERT_TRUE(MakeTaggedMp3(wav, mp3, "Artist", "Title", "Album", "1999", "3", "Rock"));
    std::ifstream in(mp3, std::ios::binary);
    // zip_source_buffer gets freep 0, so libzip takes no copy; the bytes must stay alive until
    // zip_close writes the archive.
    static const std::string member{std::istreambuf_iterator<char>(in), {}};
    int err = 0;
    zip_t* za = zip_open((dir + "/c.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(za);
    zip_file_add(za, "in/c.mp3", zip_source_buffer(za, member.data(), member.size(), 0), 0);
    ASSERT_EQ(zip_close(za), 0);
    std::ofstream(dir + "/notes.txt") << "not media";
    // The playlist names b.mp3 again and a file that does not exist.
    std::ofstream(dir + "/list.m3u") << mp3 << "\n" << dir << "/gone.mp3\n";

    const TRun r = Tool({"scan", dir});
    ASSERT_EQ(r.code, 0) << r.text;
    const QJsonObject o = r.json.object();
    // b.mp3 is counted twice, once from sub/ and once from the playlist, so entries are not merged
    // by path.
    EXPECT_EQ(o["entries"].toInt(), 5) << r.text; // a.wav, c.zip's member, the list's two, b.mp3
    EXPECT_EQ(o["read"].toInt(), 4) << r.text;
    EXPECT_EQ(o["failed"].toInt(), 1) << r.text; // gone.mp3
    // Listing the folder is part of the whole scan, so its time cannot exceed the total.
    EXPECT_GE(o["total_ms"].toDouble(), o["list_ms"].toDouble());

    // A missing folder and a plain file both give 1, while a missing argument gives 2.
    EXPECT_EQ(Tool({"scan", dir + "/none"}).code, 1);
    EXPECT_EQ(Tool({"scan", wav}).code, 1);
    EXPECT_EQ(Tool({"scan"}).code, 2);
}

TEST_F(ToolEngineCommands, DecodeWritesWavOfTheAskedDepth) {
    const std::string flac = File("d.flac"), out = File("d.wav");
    ASSERT_TRUE(MakeSine(flac, 1000, 1.0));
    for (const char* bits : {"8", "16", "24", "32"}) {
        const TRun r = Tool({"decode", flac, "-o", out, "--bits", bits});
        ASSERT_EQ(r.code, 0) << r.text;
        // The .flac extension is handled by the FLAC registration, not the core.
        EXPECT_EQ(r.json.object()["addon"].toString(), "orv_flac.so");
        const TSoxStats s = AnalyseWav(out, 0, 0, 0);
        ASSERT_TRUE(s.ok) << bits;
        EXPECT_NEAR(s.length, 1.0, 0.001) << bits;
        EXPECT_NEAR(s.roughFrequency, 1000, 20) << bits;
        std::string info;
        // soxi -b prints the sample depth; stoi reads the number at the start of that output.
        const char* argv[] = {"soxi", "-b", out.c_str(), nullptr};
        RunProgram(argv, &info);
        EXPECT_EQ(std::stoi(info), std::stoi(bits));
    }
    // To standard output: the same samples, under a header that leaves the sizes open.
    const std::string piped = File("piped.wav");
    // The shell sends the tool's standard output, the WAV itself, into piped.wav, while the JSON
    // summary is still expected in what RunProgram captures.
    const std::string command =
        std::string(ORVESSA_BIN_DIR "/orvessa-tool decode '") + flac + "' -o - > '" + piped + "'";
    const char* sh[] = {"sh", "-c", command.c_str(), nullptr};
    std::string summary;
    ASSERT_EQ(RunProgram(sh, &summary), 0) << summary;
    // 1.0 s × 44100 frames × 2 channels × 2 bytes gives 176400 data bytes.
    EXPECT_NE(summary.find("\"data_bytes\":176400"), std::string::npos) << summary;
    // A second decode with default options to a regular file, for a byte-by-byte comparison with
    // the piped one.
    ASSERT_EQ(Tool({"decode", flac, "-o", out}).code, 0);
    const auto bytes = [](const std::string& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string a = bytes(piped), b = bytes(out);
    ASSERT_EQ(a.size(), b.size());
    // The 44-byte header is skipped; after it, both files must hold identical samples.
    EXPECT_EQ(a.substr(44), b.substr(44));
    // Bytes 40 to 43 hold the data chunk size, written as all 0xFF because the length is unknown
    // when writing to a pipe.
    EXPECT_EQ(a.substr(40, 4), std::string(4, '\xff'));
    // A reader must still find the full second of audio despite the open size.
    EXPECT_NEAR(AnalyseWav(piped, 0, 0, 0).length, 1.0, 0.001);

    // 12 is not one of the depths 8, 16, 24 and 32, so the arguments are rejected; so is a decode
    // without -o.
    EXPECT_EQ(Tool({"decode", flac, "-o", out, "--bits", "12"}).code, 2);
    EXPECT_EQ(Tool({"decode", flac}).code, 2);
    EXPECT_EQ(Tool({"decode", File("none.mp3"), "-o", out}).code, 1);
}

TEST_F(ToolEngineCommands, PlayRunsHeadlessOnTheNullDevice) {
    const std::string wav = File("p.wav");
    ASSERT_TRUE(MakeSine(wav, 440, 0.4));
    // Device 0 is what the test name calls the null device, so the test needs no sound hardware.
    TRun r = Tool({"play", wav, "--device", "0"});
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(r.json.object()["ended"].toBool());
    // Played time is measured, so it gets a 0.1 s margin; the position at the end must be exact.
    EXPECT_NEAR(r.json.object()["played_seconds"].toDouble(), 0.4, 0.1);
    EXPECT_DOUBLE_EQ(r.json.object()["position_seconds"].toDouble(), 0.4);
    // Stopping after 0.1 s of a 0.4 s file leaves the playback unfinished, so ended must be false.
    r = Tool({"play", wav, "--device", "0", "--seconds", "0.1"});
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_FALSE(r.json.object()["ended"].toBool());
    // A non-numeric device is an argument error (2); a missing file is a run failure (1).
    EXPECT_EQ(Tool({"play", wav, "--device", "x"}).code, 2);
    EXPECT_EQ(Tool({"play", File("none.wav"), "--device", "0"}).code, 1);
}

} // namespace

namespace {
// Reads the whole file in binary, so CR LF pairs and non-UTF-8 bytes reach the checks unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

// Old collections hold Latin-1 names: the exact bytes must reach the file, through the
// command line, the tag readers, the decoders and every playlist format.
TEST_F(ToolEngineCommands, FileNamesThatAreNotUtf8OpenAndSurvivePlaylists) {
    const std::string wav = File("n.wav");
    // "café" in Latin-1, a lone continuation byte, and valid UTF-8 beside them
    const std::string name = "caf\xE9 \x80 \xC3\xA9\xFF.mp3";
    const std::string mp3 = File(name.c_str());
    ASSERT_TRUE(MakeSine(wav, 440, 1.0));
    ASSERT_TRUE(MakeTaggedMp3(wav, mp3, "Artist", "Title", "Album", "1999", "3", "Rock"));

    TRun r = Tool({"info", mp3});
    ASSERT_EQ(r.code, 0) << r.text;
    const QJsonObject info = r.json.array().at(0).toObject();
    EXPECT_EQ(info["title"].toString(), "Title");
    EXPECT_GT(info["length_seconds"].toDouble(), 0.9);
    // The name reads as text; its exact bytes come beside it.
    const QChar mark(QChar::ReplacementCharacter);
    // Each byte that is not valid UTF-8 shows as one replacement character, while the valid pair
    // reads as é.
    EXPECT_TRUE(info["file"].toString().endsWith(QString("caf") + mark + " " + mark + " é" +
                                                 mark + ".mp3"))
        << info["file"].toString().toStdString();
    // file_bytes is percent-encoded, so the raw bytes pass through JSON as ASCII; decoding it must
    // give back the exact path.
    EXPECT_EQ(QByteArray::fromPercentEncoding(info["file_bytes"].toString().toLatin1()).toStdString(),
              mp3);

    r = Tool({"tags", "show", mp3});
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.json.object()["Artist"].toString(), "Artist");

    // m3u -> opl -> pls -> m3u: each step reads what the one before wrote.
    const std::string m3u = File("n.m3u"), opl = File("n.opl"), pls = File("n.pls"),
                      back = File("back.m3u");
    {
        // Binary mode keeps the CR LF line ends exactly as written.
        std::ofstream out(m3u, std::ios::binary);
        out << "#EXTM3U\r\n" << mp3 << "\r\n";
    }
    ASSERT_EQ(Tool({"playlist", "convert", m3u, opl}).code, 0);
    ASSERT_EQ(Tool({"playlist", "convert", opl, pls}).code, 0);
    ASSERT_EQ(Tool({"playlist", "convert", pls, back}).code, 0);
    EXPECT_NE(ReadAll(opl).find(mp3), std::string::npos); // the own format keeps the bytes
    EXPECT_NE(ReadAll(pls).find("File1=" + mp3 + "\r\n"), std::string::npos);
    // After three conversions the last m3u must still hold the exact path bytes on a line of its
    // own.
    EXPECT_NE(ReadAll(back).find("\r\n" + mp3 + "\r\n"), std::string::npos);
    r = Tool({"playlist", "show", back});
    ASSERT_EQ(r.code, 0) << r.text;
    ASSERT_EQ(r.json.array().size(), 1);
    const QJsonObject row = r.json.array().at(0).toObject();
    EXPECT_FALSE(row["fFilename"].toString().contains(QChar(0xDCE9)));
    EXPECT_EQ(
        QByteArray::fromPercentEncoding(row["fFilename_bytes"].toString().toLatin1()).toStdString(),
        mp3);
}
