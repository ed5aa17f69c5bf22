#pragma once
// The library list's thirteen columns: captions, cell texts (computed when a row is drawn,
// never stored) and the saved layout (OrderColumns, ColWidth0..12).

#include "CommonProc.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

inline constexpr int LibColumnCount = 13;
enum TLibColumn {
    lcIndex, lcArtist, lcTitle, lcAlbum, lcGenre, lcYear, lcTrack,
    lcFileName, lcFileExt, lcLength, lcFileSize, lcFileDate, lcFilePath
};

QString LibColumnCaption(int column);
bool LibColumnRightAligned(int column);
// The text of one cell; row is the item's row (the Index column shows row + 1).
QString LibColumnText(const TPlaylistItem& e, int row, int column);
// "[mm:ss]" below an hour, "[hh:mm:ss]" from an hour on.
QString LibLengthText(int32_t seconds);
// The date part of a packed fDate in the locale's short format; empty when fDate <= 0.
QString LibDateText(int32_t packed);
// The file-name part of a path without its extension.
QString LibBaseName(const QString& path);

// Display position and width of each column, by column index; a negative width hides it.
struct TLibColumnLayout {
    std::array<int, LibColumnCount> Position{};
    std::array<int, LibColumnCount> Width{};
    // Every column shown in index order, 70 pixels wide.
    static TLibColumnLayout Designed();
    // The visual order: column indexes from the first shown position to the last.
    std::array<int, LibColumnCount> VisualOrder() const;
};

// order: the OrderColumns value (nullopt when missing); width(i): the ColWidth<i> value
// when present. Positions of 13 or more, negatives, duplicates and non-numbers leave their
// column where it is; the Index column always stays first.
TLibColumnLayout ParseLibColumnLayout(const std::optional<QString>& order,
                                      const std::function<std::optional<int>(int)>& width);
// The OrderColumns value of a layout: positions by column index, comma-separated.
QString FormatLibColumnOrder(const TLibColumnLayout& layout);
