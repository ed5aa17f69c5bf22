// Data taps: add-ons (the encoder) that see a channel's samples as its owner pulls them.

#include "ChannelTaps.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct TTap {
    uint32_t Handle;
    TOrvChannelTapProc Proc;
    void* User;
};

std::mutex gTapMutex;
std::unordered_map<HORVCHANNEL, std::vector<TTap>> gTaps;
// Counts from 1 across all channels, so 0 stays free to mean failure in OrvChannelAddTap.
uint32_t gNextTap = 1;

// Hands back a copy, so callers can run the procedures after the lock is released; an unknown
// channel gives an empty list.
std::vector<TTap> TapsOf(HORVCHANNEL channel) {
    std::lock_guard<std::mutex> lock(gTapMutex);
    auto it = gTaps.find(channel);
    return it == gTaps.end() ? std::vector<TTap>{} : it->second;
}

} // namespace

ORV_API uint32_t OrvChannelAddTap(HORVCHANNEL channel, TOrvChannelTapProc proc, void* user) {
    TOrvChannelInfo info{};
    if (!proc) {
        OrvSetError(ORV_ERROR_ILLPARAM);
        return 0;
    }
    // The channel is checked before taking gTapMutex, so no other engine lock is taken under this
    // leaf.
    if (!OrvChannelGetInfo(channel, &info)) return 0; // sets ORV_ERROR_HANDLE
    std::lock_guard<std::mutex> lock(gTapMutex);
    const uint32_t h = gNextTap++;
    gTaps[channel].push_back({h, proc, user});
    OrvSetError(ORV_OK);
    return h;
}

ORV_API bool OrvChannelRemoveTap(HORVCHANNEL channel, uint32_t tap) {
    std::lock_guard<std::mutex> lock(gTapMutex);
    auto it = gTaps.find(channel);
    if (it != gTaps.end())
        for (auto t = it->second.begin(); t != it->second.end(); ++t)
            if (t->Handle == tap) {
                // Returns at once after the erase, because the iterators are no longer valid; a
                // channel left with no taps loses its map entry.
                it->second.erase(t);
                if (it->second.empty()) gTaps.erase(it);
                OrvSetError(ORV_OK);
                return true;
            }
    OrvSetError(ORV_ERROR_HANDLE);
    return false;
}

void FeedChannelTaps(HORVCHANNEL channel, const void* buffer, uint32_t length) {
    // Skipping empty buffers keeps a null buffer with length 0 meaning only that the channel is
    // being released.
    if (length == 0) return;
    // Called without the lock so that a tap may remove itself.
    for (const TTap& t : TapsOf(channel))
        t.Proc(channel, buffer, length, t.User);
}

void ReleaseChannelTaps(HORVCHANNEL channel) {
    std::vector<TTap> taps;
    {
        std::lock_guard<std::mutex> lock(gTapMutex);
        auto it = gTaps.find(channel);
        if (it == gTaps.end()) return;
        // The list is moved out and erased under the lock, and the procedures are told outside it.
        taps = std::move(it->second);
        gTaps.erase(it);
    }
    for (const TTap& t : taps)
        t.Proc(channel, nullptr, 0, t.User);
}
