/*
 * Serialises a shell link into a byte string without touching the disk. shell_link_bytes first has
 * item_id_list turn the target path into a chain of shell items, then writes the fixed header,
 * that list behind its size, four counted strings and an empty extra-data block. Both append to a
 * Bytes buffer, so the order of the calls is the file layout. Many sizes are 16-bit fields, and
 * input that would overflow them ends in a ShellLinkError instead of a truncated file.
 */
#include "engine/integration/shortcut_writer.hpp"

#include <vector>

#include <fmt/format.h>

#include "engine/paths/path_rules.hpp"
#include "engine/common/text_encoding.hpp"

namespace kavrel {
namespace {

// LinkFlags: HasLinkTargetIDList, HasName, HasRelativePath, HasWorkingDir, HasIconLocation,
// IsUnicode.
constexpr std::uint32_t kLinkFlags = 0x01 | 0x04 | 0x08 | 0x10 | 0x40 | 0x80;
constexpr std::uint32_t kAttributeNormal = 0x80;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kShowNormal = 1;
// 76 bytes, the sum of what shell_link_bytes writes before the item list: 4 + 16 + 4 + 4 + 24 + 4
// + 4 + 4 + 2 + 10. Adding or dropping a header field breaks this.
constexpr std::size_t kHeaderSize = 0x4C;

// {00021401-0000-0000-C000-000000000046}, the shell link class.
constexpr unsigned char kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// {20D04FE0-3AEA-1069-A2D8-08002B30309D}, My Computer.
constexpr unsigned char kMyComputerClassId[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                  0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};
constexpr unsigned char kMyComputerSortIndex = 0x50;

constexpr unsigned char kRootFolderItem = 0x1F;
constexpr unsigned char kDriveItem = 0x2F;
constexpr unsigned char kFolderItem = 0x31;
constexpr unsigned char kFileItem = 0x32;
// 2 bytes of size, 1 of type, 3 for a root such as "C:\" and 19 zeros.
constexpr std::size_t kDriveItemSize = 25;
constexpr std::uint32_t kFileEntryExtension = 0xBEEF0004;

// An append-only buffer that writes numbers in little-endian order on any host: u32(0x12345678)
// gives 78 56 34 12. take() moves the content out, so it comes last.
class Bytes {
  public:
    void u8(unsigned char value) { bytes_ += static_cast<char>(value); }
    void u16(std::uint32_t value) {
        u8(value & 0xFF);
        u8((value >> 8) & 0xFF);
    }
    void u32(std::uint32_t value) {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    void zeros(std::size_t count) { bytes_.append(count, '\0'); }
    void raw(const unsigned char* data, std::size_t size) {
        bytes_.append(reinterpret_cast<const char*>(data), size);
    }
    void raw(std::string_view data) { bytes_ += data; }
    void utf16(std::u16string_view text) {
        for (const char16_t unit : text) u16(unit);
    }
    std::size_t size() const { return bytes_.size(); }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

// The item's primary name in single-byte characters: ASCII kept, anything else as "_"; the
// extension block holds the real name.
std::string primary_name(std::u16string_view name) {
    std::string text;
    for (const char16_t unit : name) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // second half of a pair already replaced
        text += (unit >= 0x20 && unit < 0x7F) ? static_cast<char>(unit) : '_';
    }
    return text;
}

// A file-system item: folder or file, with a 0xBEEF0004 extension block (version 3) carrying the
// name in UTF-16.
std::string file_system_item(std::string_view name, bool is_folder, std::uint32_t size,
                             std::uint32_t attributes) {
    const std::u16string wide = utf8_to_utf16(name);
    const std::string primary = primary_name(wide);
    Bytes item;
    item.u16(0);  // size, filled in below
    item.u8(is_folder ? kFolderItem : kFileItem);
    item.u8(0);
    item.u32(size);
    item.u32(0);  // modification time: not recorded
    item.u16(attributes & 0xFFFF);
    item.raw(primary);
    item.u8(0);
    // The extension block has to start at an even offset, so an odd length gets one more zero.
    if (item.size() % 2 != 0) item.u8(0);
    const std::size_t extension_offset = item.size();
    // 20 fixed bytes, the name with its terminator, and the 2-byte offset that closes the block.
    // For "a.txt" that is 20 + 12 + 2 = 34; the block starts at offset 20, so the whole item takes
    // 54 bytes.
    const std::size_t extension_size = 20 + (wide.size() + 1) * 2 + 2;
    item.u16(static_cast<std::uint32_t>(extension_size));
    item.u16(3);
    item.u32(kFileEntryExtension);
    item.u32(0);   // creation time
    item.u32(0);   // access time
    item.u16(20);  // offset of the name within the block
    item.u16(0);   // no localized name
    item.utf16(wide);
    item.u16(0);
    item.u16(static_cast<std::uint32_t>(extension_offset));
    std::string bytes = item.take();
    // The size counts its own two bytes, low byte first. Only 16 bits fit, which is why
    // item_id_list refuses an item longer than 0xFFFF.
    bytes[0] = static_cast<char>(bytes.size() & 0xFF);
    bytes[1] = static_cast<char>(bytes.size() >> 8);
    return bytes;
}

// The count is in UTF-16 units, not bytes or characters, and no terminator follows: a character
// outside the basic plane counts as 2. On failure nothing has been appended.
std::optional<ShellLinkError> append_counted_string(Bytes& out, std::string_view what,
                                                    std::string_view text) {
    const std::u16string wide = utf8_to_utf16(text);
    if (wide.size() > 0xFFFF) return ShellLinkError{fmt::format("{} longo demais", what)};
    out.u16(static_cast<std::uint32_t>(wide.size()));
    out.utf16(wide);
    return std::nullopt;
}

}  // namespace

std::variant<std::string, ShellLinkError> item_id_list(const ShellLinkTarget& target) {
    const std::string& path = target.full_path;
    const auto components = path_components(path);
    // A drive (possibly behind a verbatim prefix), its root, then names only.
    const auto not_a_drive_path =
        ShellLinkError{fmt::format("destino sem letra de unidade: {}", path)};
    // "C:\Apps\a.exe" splits into "C:", "\", "Apps" and "a.exe". Fewer than three components means
    // there is no file name, as in "C:\".
    if (components.size() < 3 || components[0].kind != PathComponent::Kind::Prefix ||
        components[1].kind != PathComponent::Kind::Root) {
        return not_a_drive_path;
    }
    std::string_view drive = components[0].text;
    // A verbatim drive prefix such as "\\?\C:" is 6 characters long; dropping 4 leaves "C:".
    // Network prefixes fail the check that follows.
    if (drive.size() == 6 && (drive.substr(0, 4) == "\\\\?\\" || drive.substr(0, 4) == "//?/")) {
        drive.remove_prefix(4);
    }
    if (drive.size() != 2 || drive[1] != ':') return not_a_drive_path;
    for (std::size_t i = 2; i < components.size(); ++i) {
        // A ".." has no shell item of its own, so such a path is refused rather than resolved.
        if (components[i].kind != PathComponent::Kind::Name) return not_a_drive_path;
    }

    Bytes list;
    // 2 bytes of size, 1 of type, 1 of sort index and 16 of class identifier.
    list.u16(20);
    list.u8(kRootFolderItem);
    list.u8(kMyComputerSortIndex);
    list.raw(kMyComputerClassId, sizeof kMyComputerClassId);

    list.u16(kDriveItemSize);
    list.u8(kDriveItem);
    const char letter =
        drive[0] >= 'a' && drive[0] <= 'z' ? static_cast<char>(drive[0] - 'a' + 'A') : drive[0];
    list.raw(std::string{letter, ':', '\\'});
    list.zeros(kDriveItemSize - 6);

    for (std::size_t i = 2; i < components.size(); ++i) {
        // Only the last component is the file, with the target's size and attributes; those before
        // it are folders. The size field keeps the low 32 bits, so 5 GiB is recorded as 1 GiB.
        const bool is_file = i + 1 == components.size();
        const std::string item =
            is_file ? file_system_item(components[i].text, false,
                                       static_cast<std::uint32_t>(target.size & 0xFFFFFFFFu),
                                       target.attributes)
                    : file_system_item(components[i].text, true, 0, kAttributeDirectory);
        if (item.size() > 0xFFFF) return ShellLinkError{fmt::format("nome longo demais: {}", path)};
        list.raw(item);
    }
    list.u16(0);  // terminal item
    // The caller stores this length in a 16-bit field, so many short names can fail here even
    // though each item fits.
    if (list.size() > 0xFFFF) return ShellLinkError{fmt::format("caminho longo demais: {}", path)};
    return list.take();
}

std::variant<std::string, ShellLinkError> shell_link_bytes(const ShellLink& link) {
    auto id_list = item_id_list(link.target);
    if (auto* error = std::get_if<ShellLinkError>(&id_list)) return std::move(*error);
    const std::string& items = std::get<std::string>(id_list);

    Bytes out;
    out.u32(kHeaderSize);
    out.raw(kLinkClassId, sizeof kLinkClassId);
    out.u32(kLinkFlags);
    out.u32(kAttributeNormal);
    out.zeros(24);  // creation, access and write times
    out.u32(static_cast<std::uint32_t>(link.target.size & 0xFFFFFFFFu));
    out.u32(0);  // icon index
    out.u32(kShowNormal);
    out.u16(0);     // no hot key
    out.zeros(10);  // reserved

    out.u16(static_cast<std::uint32_t>(items.size()));
    out.raw(items);

    // item_id_list has already succeeded, so the last component is a name and the empty fallback
    // is not reached.
    const std::string relative_path =
        "./" + last_name(link.target.full_path).value_or(std::string());
    // The order is fixed by the format, and each entry needs its bit in kLinkFlags; a string added
    // or removed on one side only would shift what readers see. The first member of each pair
    // serves only the error text.
    const std::pair<std::string_view, std::string_view> strings[] = {
        {"nome", link.name},
        {"caminho relativo", relative_path},
        {"pasta de trabalho", link.working_folder},
        {"ícone", link.icon_location},
    };
    for (const auto& [what, text] : strings) {
        if (auto error = append_counted_string(out, what, text)) return std::move(*error);
    }
    out.u32(0);  // terminal extra-data block
    return out.take();
}

}  // namespace kavrel
