// The tag add-on's format strings and text encodings, and the FLAC add-on (lossless: its
// samples equal the WAV it was made from).

#include "AddonLoader.h"
#include "EngineTestUtil.h"

namespace {

// The modules are loaded once for the whole suite rather than per test. The suite never calls
// OrvInit, so every channel here is a decode channel.
class AddonModules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadAddonsFrom(ORVESSA_BIN_DIR); }
    static void TearDownTestSuite() { UnloadAddons(); }
};

TEST_F(AddonModules, TagReaderFormatsTheSixFieldsAndFunctions) {
    ASSERT_TRUE(TagsAvailable);
    const std::string wav = TFixtureFolder::File("tags-src.wav"),
                      mp3 = TFixtureFolder::File("tags.mp3");
    ASSERT_TRUE(MakeSine(wav, 440, 0.5));
    // The artist has a non-ASCII letter to test the encodings, and the title has spaces at both
    // ends to test trimming.
    ASSERT_TRUE(
        MakeTaggedMp3(wav, mp3, "Zoë Artist", "  Song Title ", "Album", "2021", "7", "Jazz"));
    const HORVCHANNEL h = OrvStreamCreateFile(false, mp3.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(h, 0u);
    Addon.TAGS_SetUTF8(true);
    // The expected texts show how the functions behave. %ITRM trims spaces, and %IUPC and %ILWC
    // change case. %IFV1(x,y) gives y only when x is not empty, and %IFV2(x,y,z) gives z when x is
    // empty. %%, %( and %, give the literal character, an unknown field such as %ZZZZ is copied as
    // it stands, and an unclosed function is still evaluated up to the end of the string.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%ARTI", "Zoë Artist"},
        {"%TITL", "  Song Title "},
        {"%ALBM", "Album"},
        {"%GNRE", "Jazz"},
        {"%YEAR", "2021"},
        {"%TRCK", "7"},
        {"%CMNT", ""},
        {"%ITRM(%TITL)", "Song Title"},
        {"%IUPC(%ALBM) %ILWC(%GNRE)", "ALBUM jazz"},
        {"%IFV1(%ALBM,[%ALBM])%IFV1(%CMNT,[%CMNT])", "[Album]"},
        {"%IFV2(%CMNT,%CMNT,no comment)", "no comment"},
        {"100%% %(x%, y%) %ZZZZ", "100% (x, y) %ZZZZ"},
        {"%IFV2(%ARTI,%ARTI - %ITRM(%TITL),?", "Zoë Artist - Song Title"}, // unclosed
    };
    // Streaming the format string into the message names the failing case.
    for (const auto& c : cases)
        EXPECT_STREQ(Addon.TAGS_Read(h, c.format), c.expected) << c.format;
    // Latin-1 when UTF-8 is off.
    Addon.TAGS_SetUTF8(false);
    // With UTF-8 off, ë comes back as the single Latin-1 byte 0xEB instead of two UTF-8 bytes.
    EXPECT_STREQ(Addon.TAGS_Read(h, "%ARTI"), "Zo\xEB Artist");
    Addon.TAGS_SetUTF8(true);
    OrvStreamFree(h);
    // Unknown handles and untagged files give empty texts.
    EXPECT_STREQ(Addon.TAGS_Read(h, "%ARTI"), "");
    const HORVCHANNEL w = OrvStreamCreateFile(false, wav.c_str(), 0, 0, ORV_STREAM_DECODE);
    // Each field of an untagged WAV is empty, while the literal '|' between them is kept.
    EXPECT_STREQ(Addon.TAGS_Read(w, "%ARTI|%TITL"), "|");
    OrvStreamFree(w);
}

TEST_F(AddonModules, ModuleTitleIsTheModulesName) {
    const std::string path = TFixtureFolder::File("tagged.mod");
    ASSERT_TRUE(MakeModFile(path, "space debris", "lead", 8));
    const HORVCHANNEL h = OrvMusicLoad(false, path.c_str(), 0, 0, ORV_MUSIC_DECODE, 44100);
    ASSERT_NE(h, 0u);
    Addon.TAGS_SetUTF8(true);
    // For a module file, %TITL gives the name written into the module.
    EXPECT_STREQ(Addon.TAGS_Read(h, "%TITL"), "space debris");
    OrvMusicFree(h);
}

TEST_F(AddonModules, FlacDecodesLosslesslyAndSeeks) {
    ASSERT_TRUE(FlacAvailable);
    const std::string wav = TFixtureFolder::File("lossless.wav"),
                      flac = TFixtureFolder::File("lossless.flac");
    ASSERT_TRUE(MakeSine(wav, 1234, 1.5));
    // The flac tool runs silent (-s), overwrites any old output (-f) and adds one Vorbis comment
    // (-T), which is read back further down.
    const char* argv[] = {"flac",      "-s", "-f",         "-T",   "TITLE=Flac Title",
                          wav.c_str(), "-o", flac.c_str(), nullptr};
    ASSERT_EQ(RunProgram(argv), 0);
    const HORVCHANNEL a = OrvStreamCreateFile(false, wav.c_str(), 0, 0, ORV_STREAM_DECODE);
    // Opens through the add-on directly, not through the engine's plugin route tested at the end.
    const HORVCHANNEL b = Addon.FLAC_StreamCreateFile(false, flac.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(b, 0u) << OrvErrorGetCode();
    EXPECT_EQ(OrvChannelGetLength(a, ORV_POS_BYTE), OrvChannelGetLength(b, ORV_POS_BYTE));
    const std::vector<int16_t> pcm = DecodeAll(a);
    EXPECT_EQ(DecodeAll(b), pcm);
    // Seek to an odd place: the samples there are the WAV's.
    const uint64_t at = 33333 * 4;
    ASSERT_TRUE(OrvChannelSetPosition(b, at, ORV_POS_BYTE));
    EXPECT_EQ(OrvChannelGetPosition(b, ORV_POS_BYTE), at);
    int16_t buf[200];
    // 200 int16 values, that is 100 stereo frames or 400 bytes, must all be delivered.
    ASSERT_EQ(OrvChannelGetData(b, buf, sizeof(buf)), sizeof(buf));
    // Frame 33333 begins at int16 index 33333 * 2 of the WAV's samples.
    EXPECT_TRUE(std::equal(buf, buf + 200, pcm.begin() + 33333 * 2));
    // A position 4 bytes past the end is refused.
    EXPECT_FALSE(OrvChannelSetPosition(b, OrvChannelGetLength(b, ORV_POS_BYTE) + 4, ORV_POS_BYTE));
    // The FLAC file's Vorbis comments are read through the OGG tag type.
    const char* comments = OrvChannelGetTags(b, ORV_TAG_OGG);
    ASSERT_NE(comments, nullptr);
    EXPECT_STREQ(comments, "TITLE=Flac Title");
    // The tag add-on reads the same comment from the FLAC channel as its title.
    EXPECT_STREQ(Addon.TAGS_Read(b, "%TITL"), "Flac Title");
    OrvStreamFree(a);
    OrvStreamFree(b);
    // The FLAC module refuses what is not FLAC, and the engine takes FLAC through it.
    EXPECT_EQ(Addon.FLAC_StreamCreateFile(false, wav.c_str(), 0, 0, ORV_STREAM_DECODE), 0u);
    EXPECT_EQ(OrvErrorGetCode(), ORV_ERROR_FILEFORM);
    // Called so that the plugin loaded below, not one left by an earlier test, is the one that
    // takes the file.
    OrvPluginFree(0); // a plugin loaded by an earlier test
    const HORVPLUGIN plugin = OrvPluginLoad(ORVESSA_BIN_DIR "/orv_flac.so", 0);
    ASSERT_NE(plugin, 0u);
    const HORVCHANNEL c = OrvStreamCreateFile(false, flac.c_str(), 0, 0, ORV_STREAM_DECODE);
    ASSERT_NE(c, 0u);
    TOrvChannelInfo info{};
    OrvChannelGetInfo(c, &info);
    EXPECT_EQ(info.ctype, ORV_CTYPE_STREAM_PLUGIN);
    EXPECT_EQ(info.plugin, plugin);
    // Freeing the plugin frees the channels it made first, so c is already gone and the stream
    // free that follows fails.
    EXPECT_TRUE(OrvPluginFree(plugin)); // its channels go first
    EXPECT_FALSE(OrvStreamFree(c));
}

} // namespace
