// The running instance's socket against clients that never finish or come in floods.
#include "CommonProc.h"
#include "HandOffProtocol.h"
#include "USingleInst.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {
// Runs a real TMySingleInst server in a temporary data folder and records every action text it
// hands to fOnProcessActions.
class SingleInstanceLimitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so both are static. The guard stops
        // a second application from being created when several suites share the process.
        static int argc = 1;
        static char name[] = "singleinst_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // AppDir points at this test's folder before CreateParams, so each test gets its own
        // server path.
        AppDir = QDir(dir_.path()).absolutePath() + "/";
        server_ = std::make_unique<TMySingleInst>();
        ASSERT_TRUE(server_->CreateParams(nullptr));
        server_->fOnProcessActions = [this](const QString& a) { actions_ << a; };
    }
    std::unique_ptr<QLocalSocket> connectClient() {
        auto s = std::make_unique<QLocalSocket>();
        // connectToServer returns at once; the connection finishes later in the event loop or in
        // waitForConnected.
        s->connectToServer(server_->ServerPath());
        return s;
    }
    // Runs the event loop until done() or the time is up.
    template <class F> bool pumpUntil(F done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // done() is checked once more after the loop, so a condition met during the last slice
        // still counts.
        return done();
    }
    QTemporaryDir dir_;
    std::unique_ptr<TMySingleInst> server_;
    QStringList actions_;
};

QByteArray action(const QString& text) {
    // Tag 0 marks an action text rather than a parameter list.
    return HandOff::EncodeMessage({HandOff::kCopyData, 0, HandOff::EncodeText(text)});
}
} // namespace

TEST_F(SingleInstanceLimitsTest, StalledAndIdleConnectionsAreClosedAfterTwoSeconds) {
    // One sends half of a large message and stops; one sends nothing at all.
    QByteArray half = action(QString(200000, 'x'));
    half.truncate(half.size() / 2);
    auto stalled = connectClient();
    auto idle = connectClient();
    ASSERT_TRUE(stalled->waitForConnected(1000));
    ASSERT_TRUE(idle->waitForConnected(1000));
    stalled->write(half);
    stalled->flush();
    // Both connections must be counted open before timing starts, or the measured delay would
    // include the accept.
    ASSERT_TRUE(pumpUntil([&] { return server_->OpenConnections() == 2; }, 1000));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(pumpUntil([&] { return server_->OpenConnections() == 0; }, 5000));
    // A window of 1.5 to 3.5 seconds brackets the two-second limit and leaves room for scheduling.
    EXPECT_GE(t.elapsed(), 1500);
    EXPECT_LT(t.elapsed(), 3500);
    EXPECT_TRUE(actions_.isEmpty());
    EXPECT_TRUE(
        pumpUntil([&] { return stalled->state() == QLocalSocket::UnconnectedState; }, 1000));

    // A sender that completes its messages in time is answered each time.
    auto good = connectClient();
    ASSERT_TRUE(good->waitForConnected(1000));
    for (const char* a : {"101", "102"}) {
        good->write(action(a));
        good->flush();
        ASSERT_TRUE(pumpUntil([&] { return good->bytesAvailable() >= 4; }, 2000));
        // Each complete message is answered with a four-byte little-endian value; 1 means it was
        // accepted.
        EXPECT_EQ(qFromLittleEndian<uint32_t>(good->read(4).constData()), 1u);
    }
    EXPECT_EQ(actions_, (QStringList{"101", "102"}));
}

TEST_F(SingleInstanceLimitsTest, AtMostSixteenConnectionsAtOnceTheRestRefused) {
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(connectClient());
        // Short pumps between connects let the server accept each client as it arrives.
        pumpUntil([] { return false; }, 5); // let the server accept as they come
    }
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(server_->OpenConnections(), 16);
    int refused = 0;
    for (auto& c : clients)
        if (c->state() == QLocalSocket::UnconnectedState) ++refused;
    // Of 40 clients, 16 are kept and the other 24 are dropped.
    EXPECT_EQ(refused, 24);

    // Once they are gone, a new sender is served.
    clients.clear();
    ASSERT_TRUE(pumpUntil([&] { return server_->OpenConnections() == 0; }, 3000));
    auto good = connectClient();
    ASSERT_TRUE(good->waitForConnected(1000));
    good->write(action("103"));
    good->flush();
    ASSERT_TRUE(pumpUntil([&] { return good->bytesAvailable() >= 4; }, 2000));
    EXPECT_EQ(qFromLittleEndian<uint32_t>(good->read(4).constData()), 1u);
}
