#pragma once
// The search panel's logic: the hit list (ascending rows whose artist, title or path holds
// the text, or whose number it is), the current hit with wrap-around, and the counter.

#include "IntegerList.h"

#include <QString>

class TPlaylistModel;

// What the panel shows after ShowSearchResult.
struct TSearchView {
    int TopRow = -1;             // the row to scroll to the top, -1 to leave the view
    bool ButtonsEnabled = false; // "previous" and "next"
    QString CounterText;         // "3/12", "0/0" when there is no hit
};

class TPlaylistSearch {
public:
    // T, already lower-cased: true when it occurs in the row's artist, title or path
    // (without regard to case), or when it is a whole number N >= 0 without "$" and N is
    // the row's number (row + 1).
    static bool IsMatchingSearch(const QString& t, int row, const TPlaylistModel& model);
    // Rebuilds the hits for text; the current hit becomes the first at or after the list's
    // item index, wrapping to the first hit.
    void BuildSearchResults(const QString& text, const TPlaylistModel& model);
    // Clears the model's selection; with select and a current hit, selects that row and
    // makes it the item index. Returns what the panel shows.
    TSearchView ShowSearchResult(TPlaylistModel& model, bool select);
    // The buttons: step from the list's item index, wrapping around, and show the hit.
    TSearchView Next(TPlaylistModel& model);
    TSearchView Previous(TPlaylistModel& model);
    // The search box changed (or the list did, with the panel open): rebuild and show.
    TSearchView SearchBoxChange(const QString& text, TPlaylistModel& model);

    const TIntegerList& SearchSubList() const { return Hits; }
    const QString& Text() const { return SearchText; }

private:
    TIntegerList Hits;
    QString SearchText;
};
