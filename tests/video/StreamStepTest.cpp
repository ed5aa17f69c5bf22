// Which files the video step takes, and that the converter's mode never reaches it.
#include "CommonProc.h"
#include "StreamCreation.h"

#include <gtest/gtest.h>

// The step is chosen from the path's extension, ignoring case, so .MKV counts like .mp4. The names
// .VOB, .IFO and .aob pick the DVD step, while .mp3, .iso and a path without an extension pick
// none.
TEST(VideoStep, ExtensionsAndModesPickTheStep) {
    InitCommon();
    struct Case {
        const char* path;
        TVideoStep forPlay, forConverter;
    } cases[] = {
        {"/m/clip.mp4", TVideoStep::Video, TVideoStep::None},
        {"/m/CLIP.MKV", TVideoStep::Video, TVideoStep::None},
        {"/m/a.webm", TVideoStep::Video, TVideoStep::None},
        {"/m/VIDEO_TS/VTS_01_1.VOB", TVideoStep::Dvd, TVideoStep::None},
        {"/m/VIDEO_TS/VIDEO_TS.IFO", TVideoStep::Dvd, TVideoStep::None},
        {"/m/a.aob", TVideoStep::Dvd, TVideoStep::None},
        {"/m/song.mp3", TVideoStep::None, TVideoStep::None},
        {"/m/disc.iso", TVideoStep::None, TVideoStep::None},
        {"/m/noext", TVideoStep::None, TVideoStep::None},
    };
    for (const Case& c : cases) {
        // Playing with tempo decoding and playing directly must pick the same step for every case.
        EXPECT_EQ(VideoStepFor(c.path, DecodeForTempo), c.forPlay) << c.path;
        EXPECT_EQ(VideoStepFor(c.path, PlayDirect), c.forPlay) << c.path;
        // The converter's mode gives None for every path, whatever the extension.
        EXPECT_EQ(VideoStepFor(c.path, DecodeForConverter), c.forConverter) << c.path;
    }
}
