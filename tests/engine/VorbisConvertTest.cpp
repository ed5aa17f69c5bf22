// Ogg Vorbis decoding: the engine's float-to-16-bit conversion gives the samples
// libvorbisfile's own 16-bit output gives, and keeps its rounding and clipping at the edges.
#include "EngineTestUtil.h"
#include "SampleConvert.h"

#include <cmath>
#include <limits>
#include <vorbis/vorbisfile.h>

namespace {

// libvorbisfile's 16-bit little-endian signed output of a whole file.
std::vector<int16_t> LibraryDecode(const std::string& path) {
    OggVorbis_File vf;
    std::vector<int16_t> all;
    if (ov_fopen(path.c_str(), &vf) != 0) return all;
    std::vector<char> buf(65536);
    for (;;) {
        int section = 0;
        const long n = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &section);
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        const auto* s = reinterpret_cast<const int16_t*>(buf.data());
        all.insert(all.end(), s, s + n / 2);
    }
    ov_clear(&vf);
    return all;
}

TEST(VorbisConvert, EngineDecodeEqualsLibraryOutput) {
    // Loud enough to clip after the lossy round trip, in mono, stereo and six channels.
    struct TCase {
        const char* name;
        int chans;
        double amplitude;
    };
    for (const TCase& c :
         {TCase{"m.ogg", 1, 0.5}, TCase{"s.ogg", 2, 0.999}, TCase{"six.ogg", 6, 0.9}}) {
        SCOPED_TRACE(c.name);
        const std::string path = TFixtureFolder::File(c.name);
        ASSERT_TRUE(MakeSine(path, 997, 1.5, c.amplitude, 44100, c.chans));
        const std::vector<int16_t> expected = LibraryDecode(path);
        ASSERT_GT(expected.size(), 44100u * size_t(c.chans));
        const HORVCHANNEL h = OrvStreamCreateFile(false, path.c_str(), 0, 0, ORV_STREAM_DECODE);
        ASSERT_NE(h, 0u);
        const std::vector<int16_t> got = DecodeAll(h);
        ASSERT_EQ(got.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0u);
        // A seek lands on the same samples too.
        ASSERT_TRUE(
            OrvChannelSetPosition(h, uint64_t(22050) * 2 * uint64_t(c.chans), ORV_POS_BYTE));
        std::vector<int16_t> part(size_t(700 * c.chans));
        ASSERT_EQ(OrvChannelGetData(h, part.data(), uint32_t(part.size() * 2)), part.size() * 2);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), expected.begin() + 22050 * c.chans));
        EXPECT_TRUE(OrvStreamFree(h));
    }
}

TEST(VorbisConvert, RoundsHalvesToEvenAndClips) {
    const float lsb = 1.0f / 32768.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase {
        float in;
        int16_t out;
    };
    const TCase cases[] = {
        {0.0f, 0},
        {0.5f * lsb, 0},
        {1.5f * lsb, 2},
        {2.5f * lsb, 2},
        {-0.5f * lsb, 0},
        {-1.5f * lsb, -2},
        {0.49f * lsb, 0},
        {0.51f * lsb, 1},
        {0.25f, 8192},
        {-0.25f, -8192},
        {1.0f, 32767},
        {-1.0f, -32768},
        {32767.5f * lsb, 32767},
        {1.5f, 32767},
        {-1.5f, -32768},
        {1e30f, 32767},
        {-1e30f, -32768},
        {nan, -32768},
    };
    const size_t n = sizeof cases / sizeof cases[0];
    // The same values in every channel position and at every offset, so that both the
    // vector loops and the scalar tail see each of them.
    for (uint32_t chans : {1u, 2u, 3u, 6u}) {
        for (size_t frames : {n, n + 3, size_t(40)}) {
            std::vector<std::vector<float>> planes(chans, std::vector<float>(frames));
            std::vector<const float*> ptrs;
            for (uint32_t c = 0; c < chans; ++c) {
                for (size_t i = 0; i < frames; ++i)
                    planes[c][i] = cases[(i + c) % n].in;
                ptrs.push_back(planes[c].data());
            }
            std::vector<int16_t> out(frames * chans, 12345);
            FloatPlanesToInt16(ptrs.data(), chans, frames, out.data());
            for (size_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < chans; ++c)
                    ASSERT_EQ(out[i * chans + c], cases[(i + c) % n].out)
                        << "chans " << chans << " frame " << i << " channel " << c;
        }
    }
}

} // namespace
