/*
 * Keeps int32 values in a vector with a cursor, ItemIndex, over them. Add, Insert and Remove
 * change the vector but never move the cursor. Next and Previous first check that the cursor still
 * holds the caller's current value. If it does not, they re-anchor through GetClosestIndex;
 * otherwise they step and wrap at both ends.
 */
#include "IntegerList.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

int TIntegerList::Add(int32_t item) {
    Items.push_back(item);
    return int(Items.size()) - 1;
}

void TIntegerList::Insert(int index, int32_t item) {
    if (index < 0 || index > Count()) throw std::out_of_range("TIntegerList::Insert");
    Items.insert(Items.begin() + index, item);
}

int TIntegerList::IndexOf(int32_t item) const {
    const auto it = std::find(Items.begin(), Items.end(), item);
    return it == Items.end() ? -1 : int(it - Items.begin());
}

int TIntegerList::Remove(int32_t item) {
    const int at = IndexOf(item);
    if (at >= 0) Items.erase(Items.begin() + at);
    return at;
}

int32_t TIntegerList::Extract(int32_t item) {
    return Remove(item) >= 0 ? item : 0;
}

int32_t TIntegerList::GetItem(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("TIntegerList::GetItem");
    return Items[size_t(index)];
}

void TIntegerList::SetItem(int index, int32_t item) {
    if (index < 0 || index >= Count()) throw std::out_of_range("TIntegerList::SetItem");
    Items[size_t(index)] = item;
}

int32_t TIntegerList::First() const {
    return GetItem(0);
}
int32_t TIntegerList::Last() const {
    return GetItem(Count() - 1);
}

void TIntegerList::Clear() {
    Items.clear();
    // The cursor goes back to none, so the next step re-anchors instead of reading a position the
    // emptied list lacks.
    ItemIndex = -1;
}

// Example with items 3, 8, 12 and value 9: goNext skips 3 and 8 and returns 2; backwards it skips
// 12 and returns 1. With value 13 and goNext, nothing qualifies and the fallback 0 stands, which
// is the wrap-around.
int TIntegerList::GetClosestIndex(int32_t value, bool goNext) const {
    if (Items.empty()) return -1;
    int result = goNext ? 0 : Count() - 1;
    int64_t best = INT64_MAX;
    const int64_t from = std::max<int32_t>(value, 0);
    for (int i = 0; i < Count(); ++i) {
        const int32_t item = Items[size_t(i)];
        if (goNext ? item < value : item > value) continue;
        const int64_t distance = std::llabs(from - item);
        if (distance == 0) return i;
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

int TIntegerList::Next(int32_t currentIndex) {
    // A stale cursor re-anchors, and an item equal to currentIndex has distance 0, so that
    // position itself is returned rather than stepped past.
    if (ItemIndex < 0 || ItemIndex >= Count() || Items[size_t(ItemIndex)] != currentIndex)
        ItemIndex = GetClosestIndex(currentIndex, true);
    else
        ItemIndex = ItemIndex + 1 < Count() ? ItemIndex + 1 : 0;
    return ItemIndex;
}

int TIntegerList::Previous(int32_t currentIndex) {
    if (ItemIndex < 0 || ItemIndex >= Count() || Items[size_t(ItemIndex)] != currentIndex)
        ItemIndex = GetClosestIndex(currentIndex, false);
    else
        ItemIndex = ItemIndex > 0 ? ItemIndex - 1 : Count() - 1;
    return ItemIndex;
}
