#pragma once
// What the decoder add-on tests share: the engine on the null device with every add-on
// loaded once per test suite, and reading and writing fixture bytes.

#include "AddonLoader.h"
#include "EngineTestUtil.h"

#include <fstream>
#include <iterator>

class TAddonEngineSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(OrvInit(0, 44100, 0, nullptr));
        LoadAddonsFrom(ORVESSA_BIN_DIR);
    }
    static void TearDownTestSuite() {
        UnloadAddons();
        OrvFree();
    }
};

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
