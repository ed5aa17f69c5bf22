#pragma once
// What the radio page shows of a station: name and bit rate from its header lines, the
// current title from its stream metadata.

#include <QByteArray>
#include <QString>
#include <optional>

struct TStationInfo {
    QString Name;    // icy-name
    QString Bitrate; // icy-br, as sent
};

// `tags`: "line\0line\0...\0" as the engine lists them (null gives nothing). Reads at most
// `maxBytes`, so a list without its final NUL cannot run away.
TStationInfo ReadStationInfo(const char* tags, size_t maxBytes = 64 * 1024);

// The text after StreamTitle=' up to "';" (titles may hold apostrophes), or to the end of the
// block when no "';" follows (a closing quote at the very end is dropped). nullopt when the
// block has no StreamTitle.
std::optional<QString> RadioStreamTitle(const QByteArray& meta);

// Bytes of text from the network: UTF-8 when they are valid UTF-8, else Windows-1252.
QString NetText(const QByteArray& bytes);
