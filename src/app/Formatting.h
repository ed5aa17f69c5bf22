#pragma once
// Durations, sizes, versions, colours and dates as the windows show or store them.

#include <QString>
#include <cstdint>

class QDateTime;

QString FormatDuration(int64_t milliseconds);
QString FormatSize(double bytes);
QString FormatSize(int64_t bytes);
QString GetFileVersionText(const QString& file);
bool IsDarkColor(uint32_t colour); // 0x00BBGGRR
// Packs a time into the 32-bit date-time form of fDate (local time).
int32_t PackDateTime(const QDateTime& dt);
