/*
 * Matches playlist rows against a search text and keeps the ascending hit rows in Hits.
 * BuildSearchResults lower-cases the text once, then derives the row number it may name and the
 * needle, and tests every row with them. ShowSearchResult reads Hits and SearchText, so it shows
 * whatever the last build left. Next and Previous move the current hit and then show it. Rows are
 * matched through one reused text buffer per thread.
 */
#include "PlaylistSearch.h"
#include "PlaylistModel.h"

#include <QLocale>

namespace {
// The row number a search text names, -1 when it names none.
int numberIn(const QString& t) {
    // A text holding "$" is never taken as a row number, whatever toInt would make of it.
    if (t.contains('$')) return -1;
    bool ok = false;
    const int n = t.toInt(&ok, 10);
    // Non-numbers and negative numbers give -1, which turns the row-number test in matches off.
    return ok && n >= 0 ? n : -1;
}

inline char16_t asciiLower(char16_t c) {
    // Only A to Z are folded; the needle is already lower case, so only the haystack needs
    // folding.
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

// The common case, an ASCII search text, without Qt's general case folding: a keystroke
// over 100,000 rows has to stay well inside a frame or two.
bool containsAscii(QStringView hay, QStringView t) {
    const qsizetype n = t.size();
    // An empty needle matches every text.
    if (n == 0) return true;
    const char16_t* h = hay.utf16();
    const char16_t* p = t.utf16();
    const char16_t first = p[0];
    // last is negative when the haystack is shorter than the needle, so the loop does not run and
    // the result is false.
    for (qsizetype i = 0, last = hay.size() - n; i <= last; ++i) {
        if (asciiLower(h[i]) != first) continue;
        qsizetype k = 1;
        while (k < n && asciiLower(h[i + k]) == p[k])
            ++k;
        if (k == n) return true;
    }
    return false;
}

struct TNeedle {
    QString Text; // lower case
    bool Ascii;
    bool In(const QString& hay) const {
        return Ascii ? containsAscii(hay, Text) : hay.contains(Text, Qt::CaseInsensitive);
    }
};

TNeedle needleOf(const QString& t) {
    bool ascii = true;
    for (QChar c : t)
        ascii &= c.unicode() < 0x80;
    return {t, ascii};
}

// A text of the entry in a buffer kept from row to row: a search builds no string per row.
void appendView(QString& s, QAnyStringView v) {
    if (ViewKind(v) == TViewKind::Latin1)
        s.append(Latin1Of(v));
    else if (ViewKind(v) == TViewKind::Utf16)
        s.append(Utf16Of(v));
    else
        s.append(v.toString());
}

const QString& inBuffer(QString& buffer, QAnyStringView a, QAnyStringView b = {}) {
    // resize(0) empties the shared buffer without replacing it, so each row reuses the same
    // string.
    buffer.resize(0);
    appendView(buffer, a);
    appendView(buffer, b);
    return buffer;
}

bool matches(const TNeedle& t, int number, int row, const TPlaylistItem& e) {
    // Each inBuffer call overwrites the buffer. This works because || runs left to right and each
    // In finishes before the next fill.
    static thread_local QString buffer;
    // The number test uses the displayed number: a text of "12" hits row 11 even when no field
    // holds "12".
    return t.In(e.Artist()) || t.In(inBuffer(buffer, e.TitleView())) ||
           t.In(inBuffer(buffer, e.Folder(), e.NameView())) ||
           (number >= 0 && number == row + 1);
}
} // namespace

bool TPlaylistSearch::IsMatchingSearch(const QString& t, int row, const TPlaylistModel& model) {
    // A row with no item never matches.
    const TPlaylistItem* e = model.ReturnPlItem(row);
    return e && matches(needleOf(t), numberIn(t), row, *e);
}

void TPlaylistSearch::BuildSearchResults(const QString& text, const TPlaylistModel& model) {
    Hits.Clear();
    SearchText = text;
    // The locale lower-casing gives the lower-case needle that containsAscii compares against.
    const QString t = QLocale().toLower(text);
    // An empty text leaves Hits empty but still records it in SearchText, which makes
    // ShowSearchResult report no hit.
    if (t.isEmpty()) return;
    const int number = numberIn(t);
    const TNeedle needle = needleOf(t);
    const auto& rows = model.Items();
    for (int row = 0; row < int(rows.size()); ++row)
        if (matches(needle, number, row, *rows[size_t(row)])) Hits.Add(row);
    Hits.ItemIndex = Hits.GetClosestIndex(model.ItemIndex(), true);
}

TSearchView TPlaylistSearch::ShowSearchResult(TPlaylistModel& model, bool select) {
    TSearchView view;
    // The selection is cleared even when nothing is selected afterwards.
    model.ClearSelection();
    // There is a hit only with a non-empty text and an ItemIndex inside Hits, so an empty Hits
    // always gives false.
    const bool hit = !SearchText.isEmpty() && Hits.ItemIndex >= 0 && Hits.ItemIndex < Hits.Count();
    if (select && hit) {
        const int row = Hits.GetItem(Hits.ItemIndex);
        view.TopRow = row;
        model.SetSelected(row, true);
        model.SetItemIndex(row);
    }
    view.ButtonsEnabled = hit;
    // Example: ItemIndex 0 of 5 hits gives "1/5".
    view.CounterText = QString::number(Hits.Count() ? Hits.ItemIndex + 1 : 0) + "/" +
                       QString::number(Hits.Count());
    return view;
}

TSearchView TPlaylistSearch::Next(TPlaylistModel& model) {
    Hits.Next(model.ItemIndex());
    return ShowSearchResult(model, true);
}

TSearchView TPlaylistSearch::Previous(TPlaylistModel& model) {
    Hits.Previous(model.ItemIndex());
    return ShowSearchResult(model, true);
}

TSearchView TPlaylistSearch::SearchBoxChange(const QString& text, TPlaylistModel& model) {
    BuildSearchResults(text, model);
    return ShowSearchResult(model, true);
}
