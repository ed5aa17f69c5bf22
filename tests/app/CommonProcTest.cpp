/*
 * Exercises the shared helpers: extension lists and file filters built from addon registrations,
 * path classification by extension, file-name splitting, size, duration and colour formatting,
 * text reading and writing in several encodings, and extraction of single zip members into a
 * scratch folder. Several tests change process-wide state such as addon registrations, AppDir and
 * an environment variable, then restore or overwrite it themselves. For that reason the lists are
 * rebuilt with InitCommon before they are checked.
 */
#include "CommonProc.h"
#include "AddonRegistry.h"
#include "TextFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {
// WriteOnly truncates, so the same path can be rewritten with shorter contents. A failed ASSERT
// here returns only from the helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class ExtListsTest : public ::testing::Test {
protected:
    // Runs after each test of the fixture, so later tests see the lists built with no
    // registrations.
    void TearDown() override {
        ClearAddonRegistrations();
        InitCommon();
    }
};
} // namespace

TEST_F(ExtListsTest, ListsHaveTheDesignedSizesWithEveryAddon) {
    // With nothing registered, no addon counts as missing, so every extension stays in the lists.
    ClearAddonRegistrations();
    InitCommon();
    EXPECT_EQ(VextAudio.size(), 39);
    EXPECT_EQ(VextVideo.size(), 14);
    EXPECT_EQ(BuildExtList("VextPlExt").size(), 3);
    // The expected sum is 3 + 39 + 14 + 1 = 57 entries.
    EXPECT_EQ(VextSupported.size(), 3 + 39 + 14 + 1);
    // "VextVideoExt" also names the VextVideo list: both are appended.
    EXPECT_EQ(BuildExtList("VextVideoExt").size(), 14 + 11);
    // The lower-case list name still finds the archive list.
    EXPECT_EQ(BuildExtList("vextarchiveext"), QStringList{"zip"});
}

TEST_F(ExtListsTest, MissingAddonLeavesFiltersAndAudioList) {
    // RegisterAddon takes the address of a flag. False marks the addon as absent, so its
    // extensions are dropped when InitCommon runs.
    static const bool missing = false, present = true;
    ClearAddonRegistrations();
    RegisterAddon(&missing, "orv_aac.so", {"aac", "m4a"}, "", false);
    RegisterAddon(&present, "orv_ac3.so", {"ac3"}, "", false);
    RegisterAddon(&missing, "orv_mpc.so", {"mp+", "mpc", "mpp"}, "MusePack", false);
    RegisterAddon(&missing, "orv_cd.so", {"cda"}, "@SCDMusic", false);
    InitCommon();

    EXPECT_FALSE(VextAudio.contains("aac"));
    EXPECT_FALSE(VextAudio.contains("m4a"));
    EXPECT_FALSE(VextAudio.contains("mpc"));
    EXPECT_TRUE(VextAudio.contains("ac3"));
    // Six entries go: aac, m4a, mp+, mpc, mpp and cda. The ac3 entry stays because its flag is
    // true.
    EXPECT_EQ(VextAudio.size(), 39 - 6);
    EXPECT_FALSE(IsAudioFile("/x/song.m4a"));
    EXPECT_TRUE(IsAudioFile("/x/song.AC3"));

    // Pieces ending in ";" go; the Apple group keeps its last m4a, which ends in "|".
    EXPECT_FALSE(FilterPlayable.contains("*.aac;"));
    EXPECT_TRUE(FilterPlayable.contains("Apple Lossless Audio|*.ac3;*.alac;*.m4a|"));
    EXPECT_FALSE(FilterSupported.contains("*.m4a;"));
    // Labelled groups are removed whole, a "@" label through its constant.
    EXPECT_FALSE(FilterPlayable.contains("MusePack|"));
    EXPECT_FALSE(FilterPlayable.contains("CD Audio|"));
    EXPECT_FALSE(FilterPlayable.contains("*.cda"));
    EXPECT_TRUE(FilterPlayable.contains("Streams|*.wav;*.mp1;*.mp2;*.mp3;*.ogg|"));
}

// This is not a fixture test, so it builds the lists itself rather than relying on an earlier
// test's state.
TEST(FileKinds, TestsFollowTheLists) {
    InitCommon();
    struct Case {
        const char* path;
        bool playlist, audio, video, dvd, archive, supported;
    } cases[] = {
        {"/a/b.opl", true, false, false, false, false, false},
        {"/a/b.PLS", true, false, false, false, false, false},
        {"/a/b.m3u", true, false, false, false, false, true},
        {"/a/b.mp3", false, true, false, false, false, true},
        {"/a/b.XM", false, true, false, false, false, true},
        {"/a/b.avi", false, false, true, false, false, true},
        {"/a/b.vob", false, false, true, true, false, true},
        {"/a/b.zip", false, false, false, false, true, true},
        {"/a/b.txt", false, false, false, false, false, false},
        {"/a/noext", false, false, false, false, false, false},
        {"/a.mp3/noext", false, false, false, false, false, false},
    };
    // Each path is checked against every predicate, and SCOPED_TRACE names the failing path. The
    // .opl and .pls playlists are not supported files while .m3u is, and a .vob is both video and
    // DVD. Only the last path component supplies the extension, so /a.mp3/noext matches nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsPlaylistFile(c.path), c.playlist);
        EXPECT_EQ(IsAudioFile(c.path), c.audio);
        EXPECT_EQ(IsVideoFile(c.path), c.video);
        EXPECT_EQ(IsDvdFile(c.path), c.dvd);
        EXPECT_EQ(IsArchiveFile(c.path), c.archive);
        EXPECT_EQ(IsSupportedFile(c.path), c.supported);
    }
    // Scheme comparison ignores case, and only http and https count. A bare scheme with nothing
    // after it is no URL, and neither is a scheme found mid-path.
    EXPECT_TRUE(IsUrl("HTTP://radio.example.org:8000/stream"));
    EXPECT_TRUE(IsUrl("https://example.org/a.pls"));
    EXPECT_FALSE(IsUrl("ftp://example.org/a.mp3"));
    EXPECT_FALSE(IsUrl("http://"));
    EXPECT_FALSE(IsUrl("/home/x/http://a"));
}

TEST(Names, FileNamePartsAreNotTrimmed) {
    // The extension keeps its dot and is lowered. A dot in a folder name gives no extension.
    EXPECT_EQ(LowerExt("/m/Artist - Title.MP3"), ".mp3");
    EXPECT_EQ(LowerExt("/m.d/noext"), "");
    EXPECT_EQ(NameWithoutExt("/m/Artist - Title.mp3"), "Artist - Title");
    // Splitting happens at the first hyphen and keeps the surrounding spaces, so "a-b-c" yields
    // the title "b-c". Without a hyphen the whole name is the title and the artist is empty.
    EXPECT_EQ(ArtistFromFileName("/m/Artist - Title.mp3"), "Artist ");
    EXPECT_EQ(TitleFromFileName("/m/Artist - Title.mp3"), " Title");
    EXPECT_EQ(ArtistFromFileName("/m/Plain.mp3"), "");
    EXPECT_EQ(TitleFromFileName("/m/Plain.mp3"), "Plain");
    EXPECT_EQ(TitleFromFileName("/m/a-b-c.mp3"), "b-c");
    EXPECT_TRUE(StartsWithText("HTTP://x", "http://"));
    EXPECT_FALSE(StartsWithText("ht", "http"));
    // TextAfter returns what follows the first occurrence of the marker, or an empty string when
    // the marker is absent.
    EXPECT_EQ(TextAfter("=", "a=b=c"), "b=c");
    EXPECT_EQ(TextAfter("#", "abc"), "");
    // Matches do not overlap: "aaaaa" holds "aa" at 0 and 2, leaving one "a", so the count is 2.
    EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
    EXPECT_EQ(CountOccurrences("x", "abc"), 0);
    EXPECT_EQ(StrToIntNoHex("42"), 42);
    // A "$" prefix and trailing characters both give -1 rather than a partial number.
    EXPECT_EQ(StrToIntNoHex("$2A"), -1);
    EXPECT_EQ(StrToIntNoHex("4x"), -1);
    // The result is the prefix, an underscore and 32 upper-case characters, so its length is 4 +
    // 32 = 36. Two calls in a row must differ.
    const QString u = UniqueName("tmp");
    EXPECT_TRUE(u.startsWith("tmp_"));
    EXPECT_EQ(u.size(), 4 + 32);
    EXPECT_EQ(u.mid(4), u.mid(4).toUpper());
    EXPECT_NE(UniqueName("tmp"), u);
}

TEST(Names, ResolveRelativePathPrefersAnExistingFile) {
    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    writeFile(base + "song.mp3", "x");
    // A relative name that exists under the base comes back joined to it, and an absolute path is
    // kept. A missing file returns the name unchanged.
    EXPECT_EQ(ResolveRelativePath(base, "song.mp3"), base + "song.mp3");
    EXPECT_EQ(ResolveRelativePath(base, base + "song.mp3"), base + "song.mp3");
    EXPECT_EQ(ResolveRelativePath(base, "missing.mp3"), "missing.mp3");
}

TEST(Formatting, SizesAndDurations) {
    // Below 1024 the count is shown in bytes. Ko and Mo take one decimal, Go and To two, and zero
    // or negative sizes give "0Ko". For example, 1536 / 1024 = 1.5 gives "1.5Ko".
    const std::pair<double, const char*> sizes[] = {
        {0, "0Ko"},
        {-5, "0Ko"},
        {512, "512 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0Ko"},
        {1536, "1.5Ko"},
        {1048576, "1.0Mo"},
        {1073741824.0 * 3, "3.00Go"},
        {1099511627776.0, "1.00To"},
    };
    // The double and int64_t overloads must agree on every row.
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(FormatSize(bytes), text) << bytes;
        EXPECT_EQ(FormatSize(int64_t(bytes)), text) << bytes;
    }
    // NaN falls back to the same text as zero.
    EXPECT_EQ(FormatSize(std::numeric_limits<double>::quiet_NaN()), "0Ko");
    // Up to 999 ms the duration stays in milliseconds. From 1000 it is shown in seconds with two
    // decimals, so 1500 gives "1.50 s".
    EXPECT_EQ(FormatDuration(999), "999 ms");
    EXPECT_EQ(FormatDuration(1000), "1.00 s");
    EXPECT_EQ(FormatDuration(1500), "1.50 s");
    // Colours are read with red in the low byte. The dark cut-off therefore lies between the
    // luminances 0.299 (dark) and 0.587 (not dark).
    EXPECT_TRUE(IsDarkColor(0x000000));
    EXPECT_FALSE(IsDarkColor(0xFFFFFF));
    EXPECT_TRUE(IsDarkColor(0x0000FF));  // pure red: luminance 0.299
    EXPECT_FALSE(IsDarkColor(0x00FF00)); // pure green: luminance 0.587
}

TEST(TextIO, Utf8StringsRoundTripAndNegativeCountsReadNothing) {
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // Each string is a four-byte count followed by its UTF-8 bytes, and the empty string writes a
    // zero count.
    WriteUtf8String(buf, "Ünïcødé ♪");
    WriteUtf8String(buf, "");
    buf.write("\xFF\xFF\xFF\xFF", 4); // -1
    buf.write("tail");
    buf.seek(0);
    EXPECT_EQ(ReadUtf8String(buf), "Ünïcødé ♪");
    EXPECT_EQ(ReadUtf8String(buf), "");
    // A negative count reads nothing and consumes only the four count bytes, leaving "tail"
    // unread.
    const qint64 before = buf.pos();
    EXPECT_EQ(ReadUtf8String(buf), "");
    EXPECT_EQ(buf.pos(), before + 4);

    // A count past the end is not an allocation of that size.
    QBuffer bad;
    bad.open(QIODevice::ReadWrite);
    // The count here is far larger than the three bytes behind it, so the read must end in an
    // empty string.
    bad.write("\xFF\xFF\xFF\x7F"
              "abc");
    bad.seek(0);
    EXPECT_EQ(ReadUtf8String(bad), "");
}

TEST(TextIO, LinesAndWholeFiles) {
    QTemporaryDir dir;
    const QString p = dir.filePath("t.txt");
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        WriteUtf8Line(f, "één");
        WriteUtf8Line(f, "two");
    }
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines are written as UTF-8 without a byte-order mark and end in CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("\xC3\xA9\xC3\xA9n\r\ntwo\r\n"));
    // A leading UTF-8 byte-order mark is stripped. An empty file reads as an empty string, while a
    // missing file throws.
    writeFile(p, "\xEF\xBB\xBFhello");
    EXPECT_EQ(ReadUtf8File(p), "hello");
    writeFile(p, "");
    EXPECT_EQ(ReadUtf8File(p), "");
    EXPECT_THROW(ReadUtf8File(dir.filePath("missing")), std::runtime_error);
}

TEST(TextIO, AutoDetectedEncodings) {
    QTemporaryDir dir;
    const QString p = dir.filePath("t.txt");
    struct Case {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "a\r\nb",
         {"a", "b"}},
        {QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0\xE9\0",
                    10),
         {"a", "é"}},
        {QByteArray("\xFE\xFF\0x\0\n\0y", 8), {"x", "y"}},
        {"caf\xC3\xA9\nline2\n", {"café", "line2"}},
        {"caf\xE9 \x80", {"café €"}}, // not UTF-8: Windows-1252
        {"\xFF\xFE", {}},
        {"", {}},
    };
    // Each case overwrites the same file, and the "stale" entry shows the list is cleared before
    // loading. Byte-order marks select UTF-8 or UTF-16 in either byte order. Text without a mark
    // that validates as UTF-8 is read as UTF-8, anything else as Windows-1252, and a final line
    // break adds no empty line.
    for (const auto& c : cases) {
        writeFile(p, c.bytes);
        QStringList lines{"stale"};
        LoadTextAutoDetect(lines, p);
        EXPECT_EQ(lines, c.lines) << c.bytes.toHex().constData();
    }
    QStringList lines{"stale"};
    // A missing file leaves the list empty rather than keeping its old contents.
    LoadTextAutoDetect(lines, dir.filePath("missing"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(TextIO, Utf8Validation) {
    const std::pair<QByteArray, bool> cases[] = {
        {"plain", true},        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true}, {"\xF0\x9F\x8E\xB5", true},
        {"\xC3", false},        {"\xE2\x82", false},
        {"\xC3(", false},       {"\xF8\x80\x80\x80\x80", false},
        {"\x80", false},
    };
    // Sequences of up to four bytes pass. A truncated sequence fails, as do a lead byte followed
    // by a non-continuation byte, a five-byte lead and a stray continuation byte.
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes.toHex().constData();
}

TEST(Zip, MemberLandsUnderItsBaseNameOnly) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("a.zip");
    int err = 0;
    // ZIP_TRUNCATE discards any archive left at the path.
    zip_t* z = zip_open(archive.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    const auto add = [&](const char* name, const char* text) {
        zip_source_t* s = zip_source_buffer(z, text, strlen(text), 0);
        ASSERT_GE(zip_file_add(z, name, s, ZIP_FL_OVERWRITE), 0);
    };
    add("cd1/track.mp3", "music");
    // Member names that climb out of the folder or start at the root are stored exactly as given.
    add("../../evil.txt", "evil");
    add("/abs/evil2.txt", "evil2");
    ASSERT_EQ(zip_close(z), 0);

    const QString target = dir.filePath("Temp");
    // The member is looked up by its full stored name but written under its base name only. The
    // target folder does not exist yet, and the file appears inside it afterwards.
    EXPECT_TRUE(ExtractFromZip(archive, "cd1/track.mp3", target));
    EXPECT_TRUE(ExtractFromZip(archive, "cd1\\track.mp3", target)); // the list's own form
    QFile out(target + "/track.mp3");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "music");

    // "../../evil.txt" lands as target/evil.txt, and nothing appears beside the test folder.
    EXPECT_TRUE(ExtractFromZip(archive, "../../evil.txt", target));
    EXPECT_TRUE(QFile::exists(target + "/evil.txt"));
    EXPECT_FALSE(QFile::exists(dir.filePath("../evil.txt")));
    EXPECT_TRUE(ExtractFromZip(archive, "/abs/evil2.txt", target));
    EXPECT_TRUE(QFile::exists(target + "/evil2.txt"));

    // An absent member, a missing archive and a file that only starts like a zip all report
    // failure.
    EXPECT_FALSE(ExtractFromZip(archive, "nothere.mp3", target));
    EXPECT_FALSE(ExtractFromZip(dir.filePath("missing.zip"), "x", target));
    writeFile(dir.filePath("bad.zip"), "PK\x03\x04 not really");
    EXPECT_FALSE(ExtractFromZip(dir.filePath("bad.zip"), "x", target));
}

namespace {
// An archive with one member of `size` zeros (deflated to almost nothing).
QString zeroArchive(const QString& path, const char* member, size_t size) {
    // Returns an empty string on any failure, so callers can assert on isEmpty.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return {};
    // With freep 0, zip_source_buffer keeps a pointer to the bytes without taking ownership. They
    // must therefore stay valid until zip_close has written them, which happens before the
    // function returns.
    static std::vector<char> zeros;
    zeros.assign(size, 0);
    zip_source_t* s = zip_source_buffer(z, zeros.data(), zeros.size(), 0);
    if (zip_file_add(z, member, s, ZIP_FL_OVERWRITE) < 0 || zip_close(z) != 0) return {};
    return path;
}
} // namespace

TEST(Zip, MembersOverTheLimitOrLyingAboutTheirSizeAreRefused) {
    QTemporaryDir dir;
    // ZipMemberLimit and TempFolder both follow AppDir, so the test points it at its own folder.
    AppDir = dir.path() + "/";
    // With no config.ini the limit is 2 << 30 = 2147483648 bytes. The setting is in megabytes, so
    // 1 gives 1 << 20 = 1048576, and the second call shows the file is read again each time.
    EXPECT_EQ(ZipMemberLimit(), int64_t(2) << 30);
    writeFile(AppDir + "config.ini", "[Options]\r\nZipMemberLimitMB=1\r\n");
    EXPECT_EQ(ZipMemberLimit(), int64_t(1) << 20);

    const QString target = dir.filePath("Temp");
    // The archive holds 3 << 20 = 3145728 zero bytes, three times the limit. The refusal must
    // leave no file behind, hidden ones included.
    const QString bomb = zeroArchive(dir.filePath("bomb.zip"), "big.wav", 3 << 20);
    ASSERT_FALSE(bomb.isEmpty());
    QString error;
    EXPECT_FALSE(ExtractFromZip(bomb, "big.wav", target, &error));
    EXPECT_TRUE(error.contains("too large")) << error.toStdString();
    EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Within the limit it extracts; with its sizes rewritten smaller than the data, the
    // copy stops at the declared size and nothing is left.
    const QString small = zeroArchive(dir.filePath("small.zip"), "s.wav", 512 << 10);
    // This member is 512 << 10 = 524288 bytes, half the limit, so it extracts at full size.
    ASSERT_TRUE(ExtractFromZip(small, "s.wav", target, &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(target + "/s.wav").size(), 512 << 10);
    QFile::remove(target + "/s.wav");
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const auto patch = [&](const char* signature, int offset) {
        const qsizetype at = bytes.indexOf(QByteArray(signature, 4));
        ASSERT_GE(at, 0);
        // A declared size of 1000 bytes against the real 524288, written into both headers so the
        // two agree.
        const uint32_t lie = 1000;
        std::memcpy(bytes.data() + at + offset, &lie, 4);
    };
    patch("PK\x03\x04", 22); // local header: uncompressed size
    patch("PK\x01\x02", 24); // central directory: uncompressed size
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_FALSE(ExtractFromZip(small, "s.wav", target, &error));
    EXPECT_TRUE(QDir(target).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // A link planted in the scratch folder is replaced, not written through.
    writeFile(dir.filePath("victim.txt"), "precious");
    // The link points at a file outside the scratch folder. After extraction the name must be a
    // regular file, and the linked file must keep its contents.
    ASSERT_TRUE(QFile::link(dir.filePath("victim.txt"), target + "/s.wav"));
    const QString ok = zeroArchive(dir.filePath("ok.zip"), "s.wav", 10);
    ASSERT_TRUE(ExtractFromZip(ok, "s.wav", target, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo(target + "/s.wav").isSymLink());
    QFile victim(dir.filePath("victim.txt"));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "precious");
}

TEST(Zip, CleanTempFolderRemovesFilesButNotFolders) {
    QTemporaryDir dir;
    AppDir = dir.path() + "/";
    // TempFolder ends in a separator, as the string concatenations here rely on.
    QDir().mkpath(TempFolder() + "sub");
    writeFile(TempFolder() + "a.mp3", "a");
    writeFile(TempFolder() + "sub/b.mp3", "b");
    // The read-only file must still be removed, while the subfolder and the file inside it are
    // kept.
    QFile::setPermissions(TempFolder() + "a.mp3", QFile::ReadOwner);
    CleanTempFolder();
    EXPECT_FALSE(QFile::exists(TempFolder() + "a.mp3"));
    EXPECT_TRUE(QFile::exists(TempFolder() + "sub/b.mp3"));
}

TEST(AppDirTest, EnvironmentOverridesAndEndsWithSlash) {
    QTemporaryDir dir;
    // ORVESSA_HOME replaces the computed folder; the result gains a trailing slash and the folder
    // is created. The variable is unset afterwards so later tests compute the usual folder.
    qputenv("ORVESSA_HOME", (dir.path() + "/home").toUtf8());
    EXPECT_EQ(ComputeAppDir(), dir.path() + "/home/");
    EXPECT_TRUE(QDir(dir.path() + "/home").exists());
    qunsetenv("ORVESSA_HOME");
}
