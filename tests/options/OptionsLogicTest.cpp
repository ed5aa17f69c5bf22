/*
 * Checks the options logic without widgets. TOptionsSettings::Read turns a config.ini into
 * settings, falling back on missing, damaged or out-of-range values and bounding list positions by
 * the list sizes it is given, and Write round-trips them. Free functions map list positions to
 * engine flags and labels, and also cover buffer and frequency values, render sizes, device rows,
 * proxy text and the shortcut memo. The fixture writes raw text to a temporary config.ini before
 * each read, so the reader sees exactly the bytes under test.
 */
#include "IniFile.h"
#include "OptionsLogic.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct IniFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return QDir(dir.path()).filePath("config.ini"); }
    // sizes gives the lengths of lists such as soundfonts and outputs, which bound the stored
    // positions. It is empty unless a test passes counts.
    TOptionsSettings read(const QByteArray& text, TOptionsSettings::TListSizes sizes = {}) {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        TIniFile ini(path());
        // The TIniFile opens the file only after the text is written and closed.
        return TOptionsSettings::Read(ini, sizes);
    }
};
} // namespace

TEST_F(IniFixture, MissingSectionGivesTheDefaults) {
    // Only Playback exists, so every Options value is a default.
    const TOptionsSettings s = read("[Playback]\nVolume=3\n", {.soundfonts = 2, .outputs = 3});
    EXPECT_EQ(s.TabIndex, 0);
    // The default frequency is checked through its row's text rather than its index.
    EXPECT_EQ(FrequencyItems().value(s.ComboFrequency), "48000 Hz");
    EXPECT_EQ(s.MidiFont, 0);
    EXPECT_EQ(s.BufferLenght, 500);
    EXPECT_EQ(s.FadingTime, 0);
    EXPECT_EQ(s.PlaybMode, 2);
    EXPECT_EQ(s.SurroundMode, 2);
    EXPECT_EQ(s.RampingMode, 1);
    EXPECT_EQ(s.DrawingMode(), 0);
    EXPECT_EQ(ScreenResItems().value(s.ScreenRes), "800x600");
    EXPECT_EQ(FormatItems().value(s.Format), "Mp3");
    EXPECT_EQ(BitLengthItems().value(s.InputBits), "16 bits");
    EXPECT_EQ(s.Quality, 0);
    EXPECT_TRUE(s.IsDirectConnection);
    EXPECT_EQ(s.SpectrumBarsColor, 9077375u);
    EXPECT_EQ(s.SpectrumTopsColor, 5022441u);
    EXPECT_EQ(s.CircleColor, 13136665u);
    EXPECT_EQ(s.OscilloscopeColor, 16297047u);
    // With no SelectedOutput stored, the first output row is chosen even though there are three.
    EXPECT_EQ(s.OutputRow, 0);
    EXPECT_FALSE(s.ProxyName.isEmpty());
}

TEST_F(IniFixture, OutOfRangeAndDamagedValuesFallBack) {
    struct Case {
        const char* line;
        // A pointer to member lets one loop check any int field.
        int TOptionsSettings::*field;
        int expected;
    };
    // Positions outside their range fall back to the default (ComboFrequency 9, -1 or text give
    // 2). Bounded numbers clamp to the nearer end: Icon 7 gives 3 and -4 gives 0, BufferLenght 20
    // gives 150 and 9000 gives 3000, FadingTime is held within 0 to 5000, Hue at 360 and
    // Saturation at -100. A number too large to parse falls back to 500. MidiFont 50 against two
    // soundfonts gives -1.
    const Case cases[] = {
        {"ComboFrequency=9", &TOptionsSettings::ComboFrequency, 2},
        {"ComboFrequency=-1", &TOptionsSettings::ComboFrequency, 2},
        {"ComboFrequency=abc", &TOptionsSettings::ComboFrequency, 2},
        {"Icon=7", &TOptionsSettings::Icon, 3},
        {"Icon=-4", &TOptionsSettings::Icon, 0},
        {"MidiFont=50", &TOptionsSettings::MidiFont, -1},
        {"MidiFont=1", &TOptionsSettings::MidiFont, 1},
        {"BufferLenght=20", &TOptionsSettings::BufferLenght, 150},
        {"BufferLenght=99999999999999", &TOptionsSettings::BufferLenght, 500},
        {"BufferLenght=9000", &TOptionsSettings::BufferLenght, 3000},
        {"FadingTime=-5", &TOptionsSettings::FadingTime, 0},
        {"FadingTime=12000", &TOptionsSettings::FadingTime, 5000},
        {"PlaybMode=5", &TOptionsSettings::PlaybMode, 2},
        {"RampingMode=", &TOptionsSettings::RampingMode, 1},
        {"Hue=400", &TOptionsSettings::Hue, 360},
        {"Saturation=-300", &TOptionsSettings::Saturation, -100},
        {"ScreenRes=6", &TOptionsSettings::ScreenRes, 3},
        {"VisType=3", &TOptionsSettings::VisType, 0},
        {"VisType=2", &TOptionsSettings::VisType, 2},
        {"PlgSelect=3", &TOptionsSettings::PlgSelect, 0}, // the list is empty
        {"InputBits=8", &TOptionsSettings::InputBits, 1},
        {"Format=-2", &TOptionsSettings::Format, 1},
        {"Quality=3", &TOptionsSettings::Quality, 2},
        {"TabIndex=12", &TOptionsSettings::TabIndex, 0},
        {"TabIndex=8", &TOptionsSettings::TabIndex, 8},
    };
    for (const Case& c : cases) {
        // Each case is read on its own with two soundfonts, so every other key keeps its default.
        const TOptionsSettings s = read(QByteArray("[Options]\n") + c.line + "\n", {.soundfonts = 2});
        EXPECT_EQ(s.*c.field, c.expected) << c.line;
    }
}

TEST_F(IniFixture, ColoursAndModesFallBackAndStayExclusive) {
    // 16777216 is one more than 0xFFFFFF and is refused like -1, while 255 is kept.
    TOptionsSettings s = read("[Options]\nSpectrumBarsColor=-1\nCircleColor=16777216\n"
                              "OscilloscopeColor=255\nVisualizationLineMode=0\n"
                              "VisualizationBarMode=1\nVisualizationDotMode=1\n");
    EXPECT_EQ(s.SpectrumBarsColor, 9077375u);
    EXPECT_EQ(s.CircleColor, 13136665u);
    EXPECT_EQ(s.OscilloscopeColor, 255u);
    // With both bar and dot modes set only one survives: bar wins and the dot flag is cleared.
    EXPECT_EQ(s.DrawingMode(), 1);
    EXPECT_FALSE(s.VisualizationDotMode);
    s = read("[Options]\nVisualizationLineMode=0\n");
    // A false line flag with no other mode set still gives line mode, and the flag is set true.
    EXPECT_EQ(s.DrawingMode(), 0);
    EXPECT_TRUE(s.VisualizationLineMode);
}

TEST_F(IniFixture, OutputRowComesFromThePlaybackSection) {
    // The stored number counts from 1: 3 of three outputs is row 2. Past the end, or 0, gives row
    // 0.
    EXPECT_EQ(read("[Playback]\nSelectedOutput=3\n", {.outputs = 3}).OutputRow, 2);
    EXPECT_EQ(read("[Playback]\nSelectedOutput=4\n", {.outputs = 3}).OutputRow, 0);
    EXPECT_EQ(read("[Playback]\nSelectedOutput=0\n", {.outputs = 3}).OutputRow, 0);
}

TEST_F(IniFixture, NoVisualizationEngineStoresTypeZero) {
    // Without a visualization engine, any stored type reads as 0.
    EXPECT_EQ(read("[Options]\nVisType=2\n", {.visualizationAvailable = false}).VisType, 0);
}

TEST_F(IniFixture, WrittenSettingsReadBackTheSame) {
    TOptionsSettings s;
    s.TabIndex = 4;
    s.ComboFrequency = 5;
    s.BufferLenght = 1200;
    s.FadingTime = 2500;
    s.PlaybMode = 1;
    s.Hue = 120;
    s.Saturation = -40;
    s.CircleColor = 0x123456;
    s.SetDrawingMode(2);
    s.IsDirectConnection = false;
    // A proxy text without a password, so it is stored as given.
    s.ProxyName = "user@host:3128";
    s.LoadSkins = "graphite (internal)";
    s.Lang = 1;
    {
        TIniFile ini(path());
        s.Write(ini);
    }
    TIniFile ini(path());
    const TOptionsSettings r = TOptionsSettings::Read(ini, {});
    EXPECT_EQ(r.TabIndex, 4);
    EXPECT_EQ(r.ComboFrequency, 5);
    EXPECT_EQ(r.BufferLenght, 1200);
    EXPECT_EQ(r.FadingTime, 2500);
    EXPECT_EQ(r.PlaybMode, 1);
    EXPECT_EQ(r.Hue, 120);
    EXPECT_EQ(r.Saturation, -40);
    EXPECT_EQ(r.CircleColor, 0x123456u);
    EXPECT_EQ(r.DrawingMode(), 2);
    EXPECT_FALSE(r.IsDirectConnection);
    EXPECT_EQ(r.ProxyName, "user@host:3128");
    EXPECT_EQ(r.LoadSkins, "graphite (internal)");
    EXPECT_EQ(r.Lang, 1);
}

TEST(OptionsLogic, ModuleFlagsAndLabels) {
    struct Case {
        int pos;
        uint32_t fastPro, surround, ramping;
        const char *fastProText, *surroundText, *rampingText;
    };
    const Case cases[] = {
        {0, 0, 0, 0, "Playback Mode : Normal", "Surround : Off", "Ramping : Off"},
        {1, 0x4000, 0x800, 0x200, "Playback Mode : PT1", "Surround : 1", "Ramping : Normal"},
        {2, 0x2000, 0x1000, 0x400, "Playback Mode : FT2", "Surround : 2", "Ramping : Sensitive"},
    };
    // Position 0 gives no flag for any of the three lists.
    for (const Case& c : cases) {
        EXPECT_EQ(FastProWayFlag(c.pos), c.fastPro) << c.pos;
        EXPECT_EQ(SurroundFlag(c.pos), c.surround) << c.pos;
        EXPECT_EQ(RampingFlag(c.pos), c.ramping) << c.pos;
        EXPECT_EQ(PlaybackModeLabel(c.pos), c.fastProText);
        EXPECT_EQ(SurroundLabel(c.pos), c.surroundText);
        EXPECT_EQ(RampingLabel(c.pos), c.rampingText);
    }
    EXPECT_EQ(BufferLabel(500), "Buffer : 500 ms");
    // 2500 ms is shown as seconds with two decimals.
    EXPECT_EQ(FadingLabel(2500), "Fade Time : 2.50 s");
}

TEST(OptionsLogic, RangesOfTheEngineAndTheMouse) {
    EXPECT_EQ(EngineBufferLength(20), 150);
    EXPECT_EQ(EngineBufferLength(700), 700);
    // The engine's upper bound is 5000, above the 3000 that the stored BufferLenght is clamped to.
    EXPECT_EQ(EngineBufferLength(9000), 5000);
    // Values from -9 to 9 snap to 0; from 10 away from zero they are kept.
    for (int v : {-9, -1, 0, 5, 9}) EXPECT_EQ(SnapSaturation(v), 0) << v;
    for (int v : {-100, -10, 10, 60}) EXPECT_EQ(SnapSaturation(v), v) << v;
    // Rows run from the highest frequency downward.
    EXPECT_EQ(FrequencyAt(0), 192000);
    EXPECT_EQ(FrequencyAt(3), 44100);
    EXPECT_EQ(FrequencyAt(5), 11025);
    // The render cap: the row's size, the key's fallback outside the list.
    const std::pair<int, QSize> caps[] = {{0, {320, 240}},   {1, {512, 384}},  {2, {640, 480}},
                                          {3, {800, 600}},   {4, {1024, 768}}, {5, {1280, 1024}},
                                          {6, {800, 600}},   {-1, {800, 600}}};
    for (const auto& [row, size] : caps) EXPECT_EQ(VisRenderCap(row), size) << row;
}

TEST(OptionsLogic, DeviceRowsKeepTheirDeviceAfterASkippedOne) {
    // The sound server lists a monitor (loopback) beside each sink; a disabled sink too.
    const std::vector<TDeviceEntry> outputs = {
        {1, "No sound", "null", kDeviceEnabled},
        {2, "Sink A", "sink_a", 0},
        {3, "Sink B", "sink_b", kDeviceEnabled | kDeviceDefault},
    };
    const auto rows = OutputRows(outputs);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].number, 3); // not row + 1
    EXPECT_EQ(rows[1].id, "sink_b");
    // Numbers shift between runs: the stored sink name wins over the stored number.
    EXPECT_EQ(FindDeviceRow(rows, 2, "sink_b"), 1);
    EXPECT_EQ(FindDeviceRow(rows, 3, ""), 1);
    EXPECT_EQ(FindDeviceRow(rows, 2, "gone"), -1);

    // Loopback monitors and disabled devices are dropped. The kind from the top byte follows the
    // name in parentheses, and stands alone when the name is empty.
    const std::vector<TDeviceEntry> inputs = {
        {0, "Monitor of A", "a.monitor", kDeviceEnabled | kDeviceLoopback},
        {1, "Mic", "mic", kDeviceEnabled | (0x05u << 24)},
        {2, "Monitor of B", "b.monitor", kDeviceEnabled | kDeviceLoopback | kDeviceDefault},
        {3, "", "line", kDeviceEnabled | kDeviceDefault | (0x03u << 24)},
        {4, "Off", "off", 0},
    };
    int selected = -2;
    const auto in = InputRows(inputs, &selected);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].number, 1);
    EXPECT_EQ(in[0].text, "Mic (Microphone)");
    EXPECT_EQ(in[1].number, 3);
    EXPECT_EQ(in[1].text, "Line-in");
    // The selected row is the enabled default that is not a loopback. The default monitor does not
    // count.
    EXPECT_EQ(selected, 1);
    // With only a monitor there are no rows, and the selection becomes -1.
    EXPECT_EQ(InputRows({inputs[0]}, &selected).size(), 0u);
    EXPECT_EQ(selected, -1);
}

TEST(OptionsLogic, InputKindsByTheTopByte) {
    const std::pair<uint32_t, const char*> kinds[] = {
        {0x02, "Pc speaker"}, {0x03, "Line-in"}, {0x05, "Microphone"}, {0x06, "Microphone"},
        {0x07, "Phone"},      {0x08, "Digital"}, {0x09, "Digital"},    {0x04, "Undefined"},
        {0x00, "Undefined"},  {0xff, "Undefined"},
    };
    for (const auto& [type, text] : kinds)
        EXPECT_EQ(InputKindText(type << 24 | kDeviceEnabled), text) << type;
}

TEST(OptionsLogic, ProxyPasswordNeverReachesTheStoredText) {
    struct Case {
        const char *in, *stored, *password;
    };
    // The password runs from the first ':' to the last '@', so it may itself hold '@'. Without an
    // '@', a colon belongs to the port and there is no password.
    const Case cases[] = {
        {"user:secret@proxy:3128", "user@proxy:3128", "secret"},
        {"user:p@ss@proxy:3128", "user@proxy:3128", "p@ss"},
        {"user@proxy:3128", "user@proxy:3128", ""},
        {"proxy:3128", "proxy:3128", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const TProxyText p = SplitProxyPassword(c.in);
        EXPECT_EQ(p.stored, c.stored) << c.in;
        EXPECT_EQ(p.password, c.password) << c.in;
        // Joining is checked only when a password was split off.
        if (*c.password) {
            EXPECT_EQ(JoinProxyPassword(p.stored, p.password), c.in);
        }
    }
}

TEST(OptionsLogic, ShortcutMemoAgreesWithTheHotKeys) {
    const QString memo = ShortcutMemoText();
    // Each line must appear in the memo exactly as written.
    for (const char* line : {"Play = Insert or X", "Pause = Home or C", "Stop = Page Up or V",
                             "Back = Left or Z", "Forward = Right or B", "Playlist = A",
                             "Start / Stop Record = R"})
        EXPECT_TRUE(memo.contains(line)) << line;
}
