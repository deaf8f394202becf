/*
 * Exercises the archive reader on zip packages held in memory: opening, listing, streaming, and
 * refusing damaged or deceptive input. Most tests build a package with make_package, some then
 * alter its raw bytes, and the result is opened as an archive. The stream helper passes read_entry
 * a sink that accepts each chunk, so content and chunk sizes can be compared afterwards.
 */
#include "engine/install/archive_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_package.hpp"

namespace kavrel {
namespace {

using testing::make_package;
using testing::PackageEntry;

// The entry's bytes as the reader streams them, and the size of each chunk.
struct Streamed {
    // Empty after a complete read, otherwise the message that read_entry returned.
    std::optional<std::string> failure;
    std::string bytes;
    std::vector<std::size_t> chunks;
};

Streamed stream(Archive& archive, std::uint64_t index) {
    Streamed result;
    result.failure = archive.read_entry(
        index, [&](std::span<const std::uint8_t> chunk) -> std::optional<std::string> {
            // The bytes are copied during the call, so nothing here depends on the span once the
            // sink has returned.
            result.bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            result.chunks.push_back(chunk.size());
            // No value means go on; a message returned here would end the read and become its
            // result.
            return std::nullopt;
        });
    return result;
}

// Replaces every occurrence of `from` in the archive's bytes by `to` (same length).
void patch(std::vector<std::uint8_t>& bytes, std::string_view from, std::string_view to) {
    auto at = bytes.begin();
    // The search resumes behind the bytes just written, so a replacement is not matched again. A
    // longer replacement would overwrite what follows the match, hence the equal lengths.
    while ((at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end()) {
        std::copy(to.begin(), to.end(), at);
        at += static_cast<std::ptrdiff_t>(to.size());
    }
}

// Linear congruential generator on wrapping 32-bit arithmetic, so the same size and seed give the
// same bytes on every run. The top eight bits are taken because the low bits of such a generator
// repeat after short periods, which would make the data compressible.
std::string pseudo_random(std::size_t size, std::uint32_t seed) {
    std::string text(size, '\0');
    for (char& c : text) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return text;
}

TEST(ArchiveReader, OpenFailsWithTheReadersMessage) {
    const std::string text = "this is not a zip archive at all";
    const auto opened =
        Archive::open({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error, "Not a zip archive");
}

TEST(ArchiveReader, EmptyArchiveHasNoEntries) {
    // The smallest zip file: an end record alone, with its four signature bytes and 18 zero bytes,
    // 22 in all.
    const std::vector<std::uint8_t> end_record = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0,
                                                  0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto opened = Archive::open(end_record);
    ASSERT_TRUE(opened.ok()) << opened.error;
    EXPECT_EQ(opened.value->entry_count(), 0u);
    // With a count of 0, index 0 is already out of range and must give an error instead of an
    // entry.
    EXPECT_FALSE(opened.value->entry(0).ok());
}

TEST(ArchiveReader, ListsEntriesInArchiveOrder) {
    const auto bytes =
        make_package({{"b.txt", "bee"}, {"docs/", ""}, {"docs/ação.txt", "x", true}});
    auto opened = Archive::open(bytes);
    ASSERT_TRUE(opened.ok()) << opened.error;
    Archive& archive = *opened.value;
    ASSERT_EQ(archive.entry_count(), 3u);
    const auto first = archive.entry(0);
    EXPECT_EQ(first.value->name, "b.txt");
    EXPECT_EQ(first.value->size, 3u);
    EXPECT_FALSE(first.value->is_directory());
    EXPECT_TRUE(archive.entry(1).value->is_directory());
    // The safe path drops the trailing slash that marks a directory and turns the inner "/" into a
    // backslash.
    EXPECT_EQ(archive.entry(1).value->safe_relative_path(), "docs");
    EXPECT_EQ(archive.entry(2).value->safe_relative_path(), "docs\\ação.txt");
}

TEST(ArchiveReader, StreamsStoredAndDeflatedEntriesInBoundedChunks) {
    // With chunks of at most 4 MiB (4,194,304 bytes), 9,000,000 bytes need at least three and
    // 5,000,000 at least two, so both entries have to be split.
    const std::string compressible(9'000'000, 'k');
    const std::string incompressible = pseudo_random(5'000'000, 7);
    auto bytes = make_package(
        {{"big.txt", compressible}, {"noise.bin", incompressible, true}, {"empty", ""}});
    auto opened = Archive::open(bytes);
    ASSERT_TRUE(opened.ok());
    for (std::uint64_t index = 0; index < 3; ++index) {
        const Streamed streamed = stream(*opened.value, index);
        ASSERT_FALSE(streamed.failure) << *streamed.failure;
        const std::string& expected = index == 0   ? compressible
                                      : index == 1 ? incompressible
                                                   : std::string();
        EXPECT_EQ(streamed.bytes.size(), expected.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of content on a
        // mismatch.
        EXPECT_TRUE(streamed.bytes == expected) << index;
        if (index < 2) {
            EXPECT_GT(streamed.chunks.size(), 1u) << "no whole-entry chunk";
        }
        for (const std::size_t chunk : streamed.chunks) EXPECT_LE(chunk, std::size_t{4} << 20);
    }
}

TEST(ArchiveReader, ReportsACorruptedEntry) {
    struct Case {
        const char* what;
        bool stored;
        std::string data;
    };
    const Case cases[] = {
        {"stored", true, "the stored payload of this entry"},
        {"deflated", false, pseudo_random(3000, 11)},
    };
    for (const Case& c : cases) {
        auto bytes = make_package({{"file.bin", c.data, c.stored}});
        // Flip one byte of the entry's data (just after the local header and its name).
        const auto name = std::search(bytes.begin(), bytes.end(), std::begin("file.bin"),
                                      std::end("file.bin") - 1);
        // The first match is the name in the local header, since the central directory comes after
        // the entry data.
        ASSERT_NE(name, bytes.end());
        const std::size_t name_at = static_cast<std::size_t>(name - bytes.begin());
        // The last two bytes of the local header, just before the name, hold the extra field's
        // length in little-endian order.
        const std::size_t extra_size = bytes[name_at - 2] | (bytes[name_at - 1] << 8);
        // Skips the 8 bytes of "file.bin" and the extra field, then goes 5 bytes into the data.
        // With the name at 30 and no extra field that is 43.
        const std::size_t data_at = name_at + 8 + extra_size + 5;
        bytes[data_at] ^= 0x5A;
        auto opened = Archive::open(bytes);
        ASSERT_TRUE(opened.ok());
        const Streamed streamed = stream(*opened.value, 0);
        ASSERT_TRUE(streamed.failure.has_value()) << c.what;
        // Damaged deflate data can fail while it is being inflated, before any checksum is
        // compared, so only the stored case has a fixed message.
        if (c.stored) {
            EXPECT_EQ(*streamed.failure, "CRC error");
        }
    }
}

TEST(ArchiveReader, StopsWithTheSinksMessage) {
    // The entry has content so that the sink is called and gets the chance to refuse.
    auto bytes = make_package({{"a", std::string(100, 'a')}});
    auto opened = Archive::open(bytes);
    const auto failure = opened.value->read_entry(
        0, [](std::span<const std::uint8_t>) -> std::optional<std::string> { return "disk full"; });
    EXPECT_EQ(failure, "disk full");
}

TEST(ArchiveReader, SeesANulThatTheDecodedNameCutsOff) {
    auto bytes = make_package({{"keep.txt", "k"}, {"evil.exe#.txt", "e"}});
    // The "#" keeps a place for the NUL, so no length or offset in the archive changes, and patch
    // reaches the name in both the local header and the central directory. The explicit length 9
    // is needed because a plain literal would end at the NUL.
    patch(bytes, "evil.exe#", std::string("evil.exe\0", 9));
    auto opened = Archive::open(bytes);
    ASSERT_TRUE(opened.ok()) << opened.error;
    const auto kept = opened.value->entry(0);
    EXPECT_EQ(kept.value->safe_relative_path(), "keep.txt");
    const auto evil = opened.value->entry(1);
    // libzip decodes the name to something without the NUL ("evil.exe" or a CP437 reading of it).
    EXPECT_EQ(evil.value->name.find('\0'), std::string::npos);
    EXPECT_TRUE(evil.value->name_has_nul);
    EXPECT_EQ(evil.value->safe_relative_path(), std::nullopt);
}

}  // namespace
}  // namespace kavrel
