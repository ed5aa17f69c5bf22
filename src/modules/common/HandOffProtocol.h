#pragma once
// The bytes exchanged between a second start of the program and the running instance.
//
// A message is a 16-byte header and a body, all little-endian:
//   u32 magic "ORVS", u32 message kind, u32 data tag, u32 byte count, then byte count bytes.
// Kind kCopyData carries data: with the parameter watermark as tag, every command-line
// parameter as UTF-16 text followed by a 0 character, then one more 0 character (so the
// byte count is (sum of (length + 1) + 1) x 2); with tag 0, one 0-terminated UTF-16 action
// text. Kind kEnsureRestore has no body and asks the instance to come to the front.
// The answer is one u32: 1 when handled, 0 when refused.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace HandOff {

constexpr uint32_t kMagic = 0x5356524F; // "ORVS"
constexpr uint32_t kCopyData = 0x4A;
constexpr uint32_t kEnsureRestore = 0xC0DE; // stands for the registered restore message
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMaxBody = 1 << 20; // larger messages are refused unread

struct Message {
    uint32_t kind = 0;
    uint32_t tag = 0;
    QByteArray data;
};

QByteArray EncodeParams(const QStringList& params);
QByteArray EncodeText(const QString& text); // 0-terminated UTF-16
QByteArray EncodeMessage(const Message& m);

// Parameters from a watermarked body; nullopt when a text runs past the end or the final
// terminator is missing.
std::optional<QStringList> DecodeParams(const QByteArray& data);
// The action text of a tag-0 body; nullopt without a terminator.
std::optional<QString> DecodeText(const QByteArray& data);

enum class ParseResult { NeedMore, Complete, Invalid };
// Takes one message from the front of buffer when it is complete.
ParseResult TakeMessage(QByteArray& buffer, Message* out);

} // namespace HandOff
