/*
 * Computes the library list's column captions and cell texts from a TPlaylistItem at draw time,
 * and reads and writes the saved column layout. ParseLibColumnLayout starts from the designed
 * layout and applies the saved positions and widths only when the order value looks whole.
 * FormatLibColumnOrder writes the positions back in the same column-index order that the parser
 * reads.
 */
#include "LibraryColumns.h"
#include "FileNames.h"
#include "Formatting.h"
#include "Lang.h"
#include "LibraryLang.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace {
// Indexed by TLibColumn, so this order must follow the enum's.
const TLangConst* const Captions[LibColumnCount] = {
    &SColIndex,    &SColArtist,  &SColTitle,  &SColAlbum,    &SColGenre,
    &SColYear,     &SColTrack,   &SColFileName, &SColFileExt, &SColLength,
    &SColFileSize, &SColFileDate, &SColFilePath};
} // namespace

QString LibColumnCaption(int column) {
    return column >= 0 && column < LibColumnCount ? LangText(*Captions[column])
                                                  : QString();
}

bool LibColumnRightAligned(int column) {
    return column == lcYear || column == lcTrack || column == lcFileExt || column == lcFileSize;
}

// 125 gives "[02:05]" and 3725 gives "[01:02:05]"; a negative length shows as "[00:00]".
QString LibLengthText(int32_t seconds) {
    if (seconds < 0) seconds = 0;
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h == 0) return QString::asprintf("[%2.2d:%2.2d]", m, s);
    return QString::asprintf("[%2.2d:%2.2d:%2.2d]", h, m, s);
}

// The upper 16 bits hold the date: bits 9 and up are years since 1980, bits 5-8 the month and bits
// 0-4 the day. A zero month or day fails isValid and gives an empty text.
QString LibDateText(int32_t packed) {
    if (packed <= 0) return {};
    const uint32_t date = uint32_t(packed) >> 16;
    const QDate d(int(date >> 9) + 1980, int(date >> 5 & 0x0F), int(date & 0x1F));
    if (!d.isValid()) return {};
    return QLocale().toString(d, QLocale::ShortFormat);
}

// Both slash kinds count as separators. Because dot must be above 0, ".hidden" is kept whole, and
// "a.b.mp3" gives "a.b".
QString LibBaseName(const QString& path) {
    const int slash = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QString name = path.mid(slash + 1);
    const int dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

QString LibColumnText(const TPlaylistItem& e, int row, int column) {
    switch (column) {
    case lcIndex: return QString::number(row + 1);
    case lcArtist: return e.Artist().trimmed();
    case lcTitle: return e.Title().trimmed();
    case lcAlbum: return e.Album().trimmed();
    case lcGenre: return e.Genre().trimmed();
    case lcYear: return e.Year().trimmed();
    case lcTrack: return e.Track().trimmed();
    // Paths keep their escaped bytes; the cells show them as U+FFFD.
    case lcFileName: return DisplayFileName(LibBaseName(e.Filename()));
    case lcFileExt: return e.Extension().trimmed();
    case lcLength: return LibLengthText(e.fSongLenght);
    // The size is read as unsigned 32 bits before it is widened, so a value stored as negative
    // shows as its unsigned size.
    case lcFileSize: return FormatSize(int64_t(uint32_t(e.fSize)));
    case lcFileDate: {
        const QString d = LibDateText(e.fDate);
        return d.isEmpty() ? LangText(SUnknown) : d;
    }
    case lcFilePath: return DisplayFileName(e.Filename().trimmed());
    default: return {};
    }
}

TLibColumnLayout TLibColumnLayout::Designed() {
    TLibColumnLayout l;
    for (int i = 0; i < LibColumnCount; ++i) {
        l.Position[i] = i;
        l.Width[i] = 70;
    }
    return l;
}

// stable_sort keeps equal positions in column-index order.
std::array<int, LibColumnCount> TLibColumnLayout::VisualOrder() const {
    std::array<int, LibColumnCount> order{};
    for (int i = 0; i < LibColumnCount; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return Position[a] < Position[b]; });
    return order;
}

TLibColumnLayout ParseLibColumnLayout(const std::optional<QString>& order,
                                      const std::function<std::optional<int>(int)>& width) {
    TLibColumnLayout l = TLibColumnLayout::Designed();
    QString value = order.value_or(QString());
    // With no saved value, the default "0,1,...,12" is built. It is 28 characters long, so it
    // passes the length test below and the saved widths still apply.
    if (!order) {
        QStringList d;
        for (int i = 0; i < LibColumnCount; ++i) d << QString::number(i);
        value = d.join(',');
    }
    // A short value is a damaged one: the designed layout stands, widths included.
    if (value.size() <= 27) return l;

    // Each valid, unused position is taken by its column; the columns left over fill the
    // free positions in index order, so every column keeps one place.
    const QStringList parts = value.split(',');
    std::array<int, LibColumnCount> position;
    position.fill(-1);
    std::array<bool, LibColumnCount> taken{};
    // parts[0] is never read: column 0 is pinned here.
    position[0] = 0;
    taken[0] = true; // Index keeps the first place
    for (int i = 1; i < LibColumnCount && i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p.contains('$')) continue;
        bool ok = false;
        const int pos = p.toInt(&ok);
        // Given "0,2,2,..." column 1 takes position 2; column 2 finds 2 taken and is left for the
        // fill loop.
        if (!ok || pos <= 0 || pos >= LibColumnCount || taken[pos]) continue;
        taken[pos] = true;
        position[i] = pos;
    }
    int free = 0;
    for (int i = 0; i < LibColumnCount; ++i) {
        if (position[i] >= 0) continue;
        while (taken[free]) ++free;
        taken[free] = true;
        position[i] = free;
    }
    l.Position = position;

    for (int i = 0; i < LibColumnCount; ++i) {
        // With no saved width, Index, Artist, Title, Album and Length are shown at 70 pixels and
        // the rest get -1, which hides them.
        const bool shownByDefault = i <= 3 || i == lcLength;
        const std::optional<int> w = width ? width(i) : std::nullopt;
        l.Width[i] = w ? *w : (shownByDefault ? 70 : -1);
    }
    // Index can be narrowed but never hidden: it is the row number the user reads.
    if (l.Width[0] < 0) l.Width[0] = 70;
    return l;
}

// Entry i is the position of column i, which is the form ParseLibColumnLayout reads.
QString FormatLibColumnOrder(const TLibColumnLayout& layout) {
    QStringList parts;
    for (int i = 0; i < LibColumnCount; ++i) parts << QString::number(layout.Position[i]);
    return parts.join(',');
}
