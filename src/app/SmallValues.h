#pragma once
// Clamping and comparing the integers of settings and lists.

#include <cstdint>

inline void ClampInt(int min, int& variable, int max) {
    if (variable < min) variable = min;
    if (variable > max) variable = max;
}
inline void EnsureInRange(int min, int& variable, int max, int def) {
    if (variable < min || variable > max) variable = def;
}
inline int CompareInt(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
