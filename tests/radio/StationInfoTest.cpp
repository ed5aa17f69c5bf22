/*
 * Tests the parsing of Icecast stream data: RadioStreamTitle pulls the title out of ICY metadata,
 * and ReadStationInfo reads the station name and bit rate from NUL-separated header lines.
 */
#include "StationInfo.h"

#include <gtest/gtest.h>

// Only the quote followed by a semicolon ends the title, so inner apostrophes survive; a missing
// end runs to the end of the text, and bytes that are not UTF-8 are read as Windows-1252.
TEST(StationInfo, TitleEndsAtQuoteSemicolonNotAtTheFirstApostrophe) {
    struct Case {
        QByteArray meta;
        std::optional<QString> title;
    } cases[] = {
        {"StreamTitle='Don't Stop';StreamUrl='';", QString("Don't Stop")},
        {"StreamTitle='Rock 'n' Roll - It's Late';", QString("Rock 'n' Roll - It's Late")},
        {"StreamTitle='';", QString("")},
        {"StreamTitle='No closing", QString("No closing")},
        {"StreamTitle='Quote at end'", QString("Quote at end")},
        {"StreamUrl='http://x/';", std::nullopt},
        {"", std::nullopt},
        {"StreamTitle='Caf\xc3\xa9';", QString::fromUtf8("Caf\xc3\xa9")},
        {"StreamTitle='Caf\xe9';", QString::fromUtf8("Caf\xc3\xa9")}, // Windows-1252
    };
    for (const Case& c : cases) EXPECT_EQ(RadioStreamTitle(c.meta), c.title) << c.meta.constData();
}

TEST(StationInfo, NameAndBitrateFromHeaderLines) {
    // Header names match without regard to case, and spaces after the colon are dropped.
    const char tags[] = "ICY 200 OK\0icy-name:Loopback FM\0ICY-BR: 128\0icy-genre:x\0";
    const TStationInfo info = ReadStationInfo(tags, sizeof tags);
    EXPECT_EQ(info.Name, "Loopback FM");
    EXPECT_EQ(info.Bitrate, "128");
    EXPECT_EQ(ReadStationInfo(nullptr).Name, "");
    // A list cut without its terminating NUL stops at the bound.
    const char cut[] = {'i', 'c', 'y', '-', 'b', 'r', ':', '6', '4'};
    // A list with no closing NUL is read only up to the given length.
    EXPECT_EQ(ReadStationInfo(cut, sizeof cut).Bitrate, "64");
}
