#pragma once
// A list of integers with a current position, used for the search hits: ascending row
// numbers, the current hit in ItemIndex, stepping forwards and backwards with wrap-around.

#include <cstdint>
#include <vector>

class TIntegerList {
public:
    int Add(int32_t item);
    void Insert(int index, int32_t item);
    // Removes the first occurrence of item and returns it; 0 when it is absent.
    int32_t Extract(int32_t item);
    // Removes the first occurrence; its former position, -1 when absent.
    int Remove(int32_t item);
    int IndexOf(int32_t item) const;
    // First, Last, GetItem and SetItem throw std::out_of_range outside the list.
    int32_t First() const;
    int32_t Last() const;
    int32_t GetItem(int index) const;
    void SetItem(int index, int32_t item);
    int Count() const { return int(Items.size()); }
    void Clear();

    int ItemIndex = -1; // current position, -1 for none

    // Position of the value nearest to value on one side of it (at or after it with goNext,
    // at or before it otherwise), falling back to the first / last position; -1 when empty.
    int GetClosestIndex(int32_t value, bool goNext) const;
    // Steps ItemIndex to the next / previous position with wrap-around. When the current
    // position does not hold currentIndex (the user moved away), it continues from there.
    // Both return the new ItemIndex.
    int Next(int32_t currentIndex);
    int Previous(int32_t currentIndex);

private:
    std::vector<int32_t> Items;
};
