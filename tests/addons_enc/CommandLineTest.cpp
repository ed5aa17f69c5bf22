/*
 * Checks SplitCommandLine against pairs of a line and its expected arguments: quotes group blanks
 * and may join word parts, backslash escapes a quote or backslash but stays before other
 * characters, and shell syntax passes through as plain words.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

TEST(SplitCommandLine, Cases) {
    using V = std::vector<std::string>;
    const struct {
        const char* line;
        V args;
    } cases[] = {
        {"lame --alt-preset standard - \"my file.mp3\"",
         V{"lame", "--alt-preset", "standard", "-", "my file.mp3"}},
        {"  a\t b  ", V{"a", "b"}},
        {"x \"\" y", V{"x", "", "y"}},
        {"pre\"fix mid\"post", V{"prefix midpost"}},
        {"a \\\"b\\\" c\\\\d e\\f", V{"a", "\"b\"", "c\\d", "e\\f"}},
        {"a; rm -rf / | b > c $(d)", V{"a;", "rm", "-rf", "/", "|", "b", ">", "c", "$(d)"}},
        {"\"unterminated quote", V{"unterminated quote"}},
        {"", V{}},
    };
    // The input line is streamed after each expectation so a mismatch names its case.
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}
