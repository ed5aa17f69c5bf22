// `orvessa-tool radio` against the loopback Icecast server: the status line, the station's
// headers and the titles as they change, in one JSON object at the end.

#include "IcecastServer.h"
#include "PulseTestServer.h" // RunProgram

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Case-insensitive prefix match over the entries; a non-string entry gives an empty string and so
// does not match.
bool AnyStartsWith(const QJsonArray& list, const QString& prefix) {
    for (const auto& v : list)
        if (v.toString().startsWith(prefix, Qt::CaseInsensitive)) return true;
    return false;
}

TEST(RadioTool, ReportsStatusHeadersAndTitlesAsTheyChange) {
    const std::string missing = TIcecastServer::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TIcecastServer ice;
    ASSERT_TRUE(ice.Start()) << ice.Error();
    ASSERT_TRUE(ice.SetTitle("First Artist - First Song"));

    // The second title is set while the tool listens.
    std::thread change([&] {
        // The second title changes 2.5 s into the tool's 6 s run, so both titles are heard while
        // it listens.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        ice.SetTitle("Second Artist - Second Song");
    });
    const std::string url = ice.MountUrl();
    const char* argv[] = {
        ORVESSA_BIN_DIR "/orvessa-tool", "radio", url.c_str(), "--seconds", "6", nullptr};
    std::string output;
    const int code = RunProgram(argv, &output);
    // The thread holds ice by reference, so it is joined before ice goes out of scope.
    change.join();
    ASSERT_EQ(code, 0) << output;
    // Text may come before the JSON object, so parsing starts at the first '{'.
    const size_t at = output.find('{');
    ASSERT_NE(at, std::string::npos) << output;
    const QJsonObject r =
        QJsonDocument::fromJson(QByteArray::fromStdString(output.substr(at))).object();
    ASSERT_FALSE(r.isEmpty()) << output;

    EXPECT_EQ(r["freq"].toInt(), 44100);
    EXPECT_EQ(r["chans"].toInt(), 2);
    EXPECT_FALSE(r["ended"].toBool());
    EXPECT_GT(r["downloaded"].toDouble(), 16000);
    EXPECT_TRUE(AnyStartsWith(r["status"].toArray(), "HTTP/1.0 200") ||
                AnyStartsWith(r["status"].toArray(), "HTTP/1.1 200") ||
                AnyStartsWith(r["status"].toArray(), "ICY 200"))
        << output;
    // Accepts the header with or without a space after the colon.
    EXPECT_TRUE(
        AnyStartsWith(r["icy"].toArray(), QString("icy-name:") + TIcecastServer::kStationName) ||
        AnyStartsWith(r["icy"].toArray(), QString("icy-name: ") + TIcecastServer::kStationName))
        << output;
    const QJsonArray titles = r["titles"].toArray();
    // Exactly two: the title on air at tune-in and the one set during the run.
    ASSERT_EQ(titles.size(), 2) << output;
    EXPECT_TRUE(titles[0].toString().contains("First Artist - First Song")) << output;
    EXPECT_TRUE(titles[1].toString().contains("Second Artist - Second Song")) << output;
    EXPECT_GE(r["metaSyncs"].toInt(), 1);
}

} // namespace
