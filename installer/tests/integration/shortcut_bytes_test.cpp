/*
 * Checks the bytes that shell_link_bytes produces for a .lnk file, without COM or a file on disk.
 * Reader fetches little-endian fields by offset, items_of cuts the ID list into items, and
 * long_name_of follows an item's own offsets to its Unicode name. The tests walk the layout in
 * order: a header of 0x4C bytes, a two-byte list size, the ID list from 0x4E, four counted strings
 * and four closing zero bytes. The list's size and the string counts locate what comes after them,
 * so one wrong size shifts the later checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/integration/shortcut_writer.hpp"
#include "engine/common/text_encoding.hpp"

namespace kavrel {
namespace {

// Reads little-endian fields of a link file.
struct Reader {
    // A reference, so the string must outlive the Reader.
    const std::string& bytes;
    // The casts to unsigned char prevent sign extension: the bytes EF BE must give 0xBEEF, not a
    // value with its high bits set. at() throws beyond the end, so a truncated link fails the test
    // instead of reading stray memory.
    std::uint32_t u16(std::size_t at) const {
        return static_cast<unsigned char>(bytes.at(at)) |
               (static_cast<unsigned char>(bytes.at(at + 1)) << 8);
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | (u16(at + 2) << 16); }
    std::string utf16(std::size_t at, std::size_t units) const {
        std::u16string text;
        for (std::size_t i = 0; i < units; ++i) text += static_cast<char16_t>(u16(at + 2 * i));
        return utf16_to_utf8(text);
    }
    // A NUL-terminated UTF-16 string at `at`.
    std::string utf16z(std::size_t at) const {
        // Counts 16-bit units up to the terminator; without one, the range check in u16 ends the
        // loop by throwing.
        std::size_t units = 0;
        while (u16(at + 2 * units) != 0) ++units;
        return utf16(at, units);
    }
};

struct Item {
    unsigned char type;
    // Begins with the type byte, so a field at offset 14 of the item is at 12 here.
    std::string data;  // without the size field
};

// Splits an ID list (after its size field) into its items; fails the test when the list is
// not well formed.
std::vector<Item> items_of(const std::string& list) {
    const Reader read{list};
    std::vector<Item> items;
    std::size_t at = 0;
    for (;;) {
        const std::uint32_t size = read.u16(at);
        if (size == 0) break;
        // The size counts its own two bytes, and the type byte makes three the least an item can
        // have.
        EXPECT_GE(size, 3u);
        EXPECT_LE(at + size, list.size());
        items.push_back({static_cast<unsigned char>(list[at + 2]), list.substr(at + 2, size - 2)});
        at += size;
    }
    // The closing zero size takes two bytes, and nothing may come after it.
    EXPECT_EQ(at + 2, list.size()) << "the terminal item ends the list";
    return items;
}

// The long name that a file-system item carries in its 0xBEEF0004 block, checking the block.
std::string long_name_of(const Item& item) {
    const std::string whole = std::string(2, '\0') + item.data;  // offsets count from the size
    const Reader read{whole};
    // The last two bytes of the item hold the offset at which the block starts.
    const std::size_t block = read.u16(whole.size() - 2);
    EXPECT_EQ(read.u16(block), whole.size() - block) << "the block runs to the item's end";
    EXPECT_EQ(read.u16(block + 2), 3u);
    EXPECT_EQ(read.u32(block + 4), 0xBEEF0004u);
    // The block states where its name begins, which is the offset read from next.
    EXPECT_EQ(read.u16(block + 16), 20u);
    return read.utf16z(block + 20);
}

ShellLink sample_link(std::string program) {
    ShellLink link;
    link.target.full_path = std::move(program);
    link.target.attributes = 0x20;
    // Wider than 32 bits on purpose: the link's size fields keep the low half, 0x23456789.
    link.target.size = 0x123456789ull;
    link.name = "Kavrel Plenara";
    link.working_folder = "C:\\Users\\ana\\Programs\\Kavrel Plenara\\";
    link.icon_location = "C:\\Users\\ana\\Programs\\Kavrel Plenara\\kavrel-atelo.exe";
    return link;
}

std::string link_bytes(const ShellLink& link) {
    auto bytes = shell_link_bytes(link);
    // EXPECT does not stop the test, so on an error an empty string is returned, and a size check
    // or Reader's range check then ends the test.
    EXPECT_TRUE(std::holds_alternative<std::string>(bytes));
    return std::holds_alternative<std::string>(bytes) ? std::get<std::string>(bytes)
                                                      : std::string();
}

TEST(ShortcutBytes, HeaderFields) {
    const std::string bytes =
        link_bytes(sample_link("C:\\Users\\ana\\Programs\\Kavrel Plenara\\kavrel-atelo.exe"));
    const Reader read{bytes};
    ASSERT_GT(bytes.size(), 0x4Cu);
    EXPECT_EQ(read.u32(0), 0x4Cu);
    // The length is passed because the literal contains zero bytes, where a C string would end.
    EXPECT_EQ(bytes.substr(4, 16),
              std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16));
    EXPECT_EQ(read.u32(20), 0xDDu);
    EXPECT_EQ(read.u32(24), 0x80u) << "FILE_ATTRIBUTE_NORMAL, whatever the target's attributes";
    EXPECT_EQ(bytes.substr(28, 24), std::string(24, '\0')) << "no times";
    EXPECT_EQ(read.u32(52), 0x23456789u) << "the low 32 bits of the size";
    EXPECT_EQ(read.u32(56), 0u);
    EXPECT_EQ(read.u32(60), 1u) << "SW_SHOWNORMAL";
    EXPECT_EQ(read.u16(64), 0u) << "no hot key";
    EXPECT_EQ(bytes.substr(66, 10), std::string(10, '\0'));
}

TEST(ShortcutBytes, IdListLeadsThroughMyComputerAndTheDriveToTheFile) {
    const std::string bytes =
        link_bytes(sample_link("C:\\Users\\ana\\Programs\\Kavrel Plenara\\kavrel-atelo.exe"));
    const Reader read{bytes};
    const std::size_t list_size = read.u16(0x4C);
    const auto items = items_of(bytes.substr(0x4E, list_size));
    // Seven items: My Computer, the drive, four folders and the file.
    ASSERT_EQ(items.size(), 7u);

    EXPECT_EQ(items[0].type, 0x1F);
    EXPECT_EQ(items[0].data.size(), 18u);
    EXPECT_EQ(items[0].data.substr(2),
              std::string("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16));
    EXPECT_EQ(items[1].type, 0x2F);
    EXPECT_EQ(items[1].data.size(), 23u);
    // Four characters, so that the NUL after "C:\" is compared as well.
    EXPECT_EQ(items[1].data.substr(1, 4), std::string("C:\\\0", 4));

    const char* names[] = {"Users", "ana", "Programs", "Kavrel Plenara", "kavrel-atelo.exe"};
    for (std::size_t i = 0; i < 5; ++i) {
        const Item& item = items[2 + i];
        const bool is_file = i == 4;
        EXPECT_EQ(item.type, is_file ? 0x32 : 0x31) << names[i];
        // Two zero bytes take the place of the size field, so the offsets below count from the
        // item's start.
        const std::string whole = std::string(2, '\0') + item.data;
        const Reader fields{whole};
        EXPECT_EQ(fields.u32(4), is_file ? 0x23456789u : 0u) << names[i];
        EXPECT_EQ(fields.u16(12), is_file ? 0x20u : 0x10u) << names[i];
        // The short name runs from offset 14 to the first NUL. These names are ASCII, so the short
        // and long names agree.
        EXPECT_EQ(whole.substr(14, whole.find('\0', 14) - 14), names[i]);
        EXPECT_EQ(long_name_of(item), names[i]);
    }
}

TEST(ShortcutBytes, StringDataFollowTheIdListInOrder) {
    const ShellLink link = sample_link("C:\\Apps\\Kavrel Plenara\\kavrel-atelo.exe");
    const std::string bytes = link_bytes(link);
    const Reader read{bytes};
    std::size_t at = 0x4E + read.u16(0x4C);
    std::vector<std::string> strings;
    for (int i = 0; i < 4; ++i) {
        const std::size_t count = read.u16(at);
        strings.push_back(read.utf16(at + 2, count));
        // The count is in 16-bit units and leaves out its own two bytes: "Kavrel Plenara" has 14
        // units, so the next string starts 2 + 28 = 30 bytes on.
        at += 2 + 2 * count;
    }
    EXPECT_EQ(strings, (std::vector<std::string>{"Kavrel Plenara", "./kavrel-atelo.exe",
                                                 link.working_folder, link.icon_location}));
    EXPECT_EQ(bytes.substr(at), std::string(4, '\0')) << "only the terminal block follows";
}

TEST(ShortcutBytes, NamesOutsideAsciiKeepTheirTextInTheExtensionBlock) {
    const std::string bytes =
        link_bytes(sample_link("d:\\Área de Trabalho\\日本\\kavrel-atelo.exe"));
    const Reader read{bytes};
    const auto items = items_of(bytes.substr(0x4E, read.u16(0x4C)));
    ASSERT_EQ(items.size(), 5u);
    // The drive letter is written in upper case although the path has "d:".
    EXPECT_EQ(items[1].data.substr(1, 3), "D:\\");
    EXPECT_EQ(long_name_of(items[2]), "Área de Trabalho");
    EXPECT_EQ(long_name_of(items[3]), "日本");
    // Offset 12 of the data is the short name. "Á" is two bytes in UTF-8 but becomes a single "_",
    // so the name has 16 characters and its NUL makes 17.
    EXPECT_EQ(items[2].data.substr(12, 17), std::string("_rea de Trabalho\0", 17));
}

TEST(ShortcutBytes, VerbatimDrivePathsAreAccepted) {
    const std::string bytes = link_bytes(sample_link("\\\\?\\C:\\Apps\\kavrel-atelo.exe"));
    const Reader read{bytes};
    const auto items = items_of(bytes.substr(0x4E, read.u16(0x4C)));
    // The "\\?\" prefix yields no item: My Computer, the drive, "Apps" and the file remain.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].data.substr(1, 3), "C:\\");
}

TEST(ShortcutBytes, TargetsWithoutADriveAreRefused) {
    // "C:Apps" has a drive letter but no root, and "C:\" names nothing below the drive; both get
    // the same error as a path with no drive, with the path given back unchanged.
    for (const char* path : {"\\\\server\\share\\kavrel-atelo.exe", "Apps\\kavrel-atelo.exe",
                             "C:Apps\\kavrel-atelo.exe", "C:\\"}) {
        auto bytes = shell_link_bytes(sample_link(path));
        ASSERT_TRUE(std::holds_alternative<ShellLinkError>(bytes)) << path;
        EXPECT_EQ(std::get<ShellLinkError>(bytes).text,
                  std::string("destino sem letra de unidade: ") + path);
    }
}

}  // namespace
}  // namespace kavrel
