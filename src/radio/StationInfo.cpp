/*
 * Turns raw bytes from a radio stream into display text: header lines give the station's name and
 * bit rate, metadata blocks give the current title, and every value found is decoded by NetText.
 */
#include "StationInfo.h"

#include "NamesAndPaths.h"
#include "TextIO.h"

#include <QStringDecoder>
#include <cstring>

QString NetText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // The stateless decoder sets hasError on any invalid UTF-8 sequence, so a lone byte such as E9
    // makes the whole text fall back to Windows-1252.
    return utf8.hasError() ? DecodeWindows1252(bytes) : text;
}

TStationInfo ReadStationInfo(const char* tags, size_t maxBytes) {
    TStationInfo info;
    if (!tags) return info;
    size_t at = 0;
    while (at < maxBytes && tags[at]) {
        const size_t len = strnlen(tags + at, maxBytes - at);
        const QByteArray line(tags + at, qsizetype(len));
        // Prefixes are compared case-insensitively, so "ICY-NAME: Jazz" and "icy-name:Jazz" both
        // give "Jazz"; a later line of the same kind replaces an earlier one.
        if (line.size() >= 9 && line.left(9).toLower() == "icy-name:")
            info.Name = NetText(line.mid(9)).trimmed();
        else if (line.size() >= 7 && line.left(7).toLower() == "icy-br:")
            info.Bitrate = NetText(line.mid(7)).trimmed();
        at += len + 1;
    }
    return info;
}

std::optional<QString> RadioStreamTitle(const QByteArray& meta) {
    static const QByteArray key = "StreamTitle='";
    const qsizetype at = meta.indexOf(key);
    if (at < 0) return std::nullopt;
    const qsizetype start = at + key.size();
    qsizetype end = meta.indexOf("';", start);
    if (end < 0) {
        end = meta.size();
        // For "StreamTitle='Song'" with no "';" the end starts at the block size and steps back
        // over the final quote, giving "Song".
        if (end > start && meta.endsWith('\'')) --end;
    }
    return NetText(meta.mid(start, end - start));
}
