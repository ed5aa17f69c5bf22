/*
 * Checks the hand-off wire format used between player instances. Parameter lists and single texts
 * are encoded as zero-terminated two-byte characters, and decoding refuses truncated, odd-length
 * or unterminated bodies. Message framing is checked too: TakeMessage pulls one whole message off
 * the front of a byte buffer, asks for more on a partial one, and rejects a foreign magic or an
 * oversized length.
 */
#include "HandOffProtocol.h"

#include <gtest/gtest.h>

using namespace HandOff;

TEST(HandOffProtocol, ParametersUseTheDesignedLayout) {
    const QStringList params{"/music/a.mp3", "é ♪.ogg", ""};
    // "é ♪.ogg" counts as 7 characters here, so the body is (13 + 8 + 1) x 2 = 44 bytes.
    const QByteArray body = EncodeParams({"/music/a.mp3", "é ♪.ogg"});
    // (sum of (length + 1) + 1) x 2 bytes
    EXPECT_EQ(body.size(), ((12 + 1) + (7 + 1) + 1) * 2);
    // The last four bytes are the final string's terminating zero followed by the list's closing
    // zero.
    EXPECT_EQ(body.right(4), QByteArray(4, '\0'));
    EXPECT_EQ(DecodeParams(body), (QStringList{"/music/a.mp3", "é ♪.ogg"}));
    EXPECT_EQ(DecodeParams(EncodeParams({})), QStringList{});
    EXPECT_EQ(DecodeText(EncodeText("104")), QString("104"));
}

TEST(HandOffProtocol, MalformedBodiesAreRefused) {
    const QByteArray good = EncodeParams({"abc"});
    EXPECT_FALSE(DecodeParams(good.left(good.size() - 2))); // closing 0 missing
    EXPECT_FALSE(DecodeParams(good.left(4)));               // text runs past the end
    EXPECT_FALSE(DecodeParams(good.left(good.size() - 1))); // odd byte count
    // An empty body is refused, so even an empty list encodes to at least its closing zero.
    EXPECT_FALSE(DecodeParams(QByteArray()));
    EXPECT_FALSE(DecodeText(QByteArray("1\0"
                                       "0\0",
                                       4))); // no terminator
}

TEST(HandOffProtocol, MessagesAreFramedAndBounded) {
    QByteArray stream =
        EncodeMessage({kCopyData, 7, EncodeParams({"x"})}) + EncodeMessage({kEnsureRestore, 0, {}});
    Message m;
    QByteArray partial = stream.left(10);
    // Ten bytes are less than a full header, so TakeMessage waits rather than failing.
    EXPECT_EQ(TakeMessage(partial, &m), ParseResult::NeedMore);
    // TakeMessage removes the message it returns from the front of the buffer, which is why the
    // second call finds the next message and the buffer ends empty.
    ASSERT_EQ(TakeMessage(stream, &m), ParseResult::Complete);
    EXPECT_EQ(m.kind, kCopyData);
    EXPECT_EQ(m.tag, 7u);
    EXPECT_EQ(DecodeParams(m.data), QStringList{"x"});
    ASSERT_EQ(TakeMessage(stream, &m), ParseResult::Complete);
    EXPECT_EQ(m.kind, kEnsureRestore);
    EXPECT_TRUE(stream.isEmpty());

    QByteArray huge = EncodeMessage({kCopyData, 7, {}});
    // Bytes 12 to 15 hold the body length, little-endian. The huge claim is refused at once
    // instead of being waited for.
    huge[12] = '\xFF';
    huge[13] = '\xFF';
    huge[14] = '\xFF';
    huge[15] = '\x7F'; // claims 2 GB
    EXPECT_EQ(TakeMessage(huge, &m), ParseResult::Invalid);
    // A header of full size whose first four bytes are not the magic.
    QByteArray wrongMagic("XXXX" + QByteArray(12, '\0'));
    EXPECT_EQ(TakeMessage(wrongMagic, &m), ParseResult::Invalid);
}
