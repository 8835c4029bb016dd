// A small file read whole: at its cap it is read, past it refused rather than cut, and the reason a
// file could not be read is the system's.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "platform/base/capped_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa {
namespace {

TEST(CappedFileTest, AFileIsReadWholeUpToItsCapAndRefusedPastIt)
{
    test::TempDir folder;
    const auto path = folder.path() / "file";
    constexpr std::size_t cap = 40'000; // more than one read's worth
    struct Case {
        const char* name;
        std::size_t size;
        bool read;
    };
    for (const Case c : {Case{"empty", 0, true}, Case{"at the cap", cap, true}, Case{"one byte past it", cap + 1, false},
             Case{"far past it", 5 * cap, false}}) {
        std::string text(c.size, 'x');
        for (std::size_t i = 0; i < text.size(); i += 997) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        const auto got = read_capped_file(path, cap);
        if (c.read) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().message();
            EXPECT_EQ(*got, text) << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), std::errc::file_too_large) << c.name;
        }
    }
}

TEST(CappedFileTest, WhatCannotBeReadSaysWhy)
{
    test::TempDir folder;
    EXPECT_EQ(read_capped_file(folder.path() / "missing", 10).error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_capped_file(folder.path(), 10).error(), std::errc::is_a_directory);

    // A FIFO with no writer reads as empty at once, where a blocking open would wait for a writer.
    const auto fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto got = read_capped_file(fifo, 10);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, "");
}

} // namespace
} // namespace vessa
