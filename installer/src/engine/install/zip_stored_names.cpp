/*
 * Walks a ZIP archive's central directory in memory and returns its entry names. find_end_record
 * locates the end record, find_directory takes the entry count and directory offset from it or
 * from the ZIP64 record, and zip_stored_names then steps from header to header. The names are
 * views into the caller's archive bytes, which must outlive them.
 */
#include "engine/install/zip_stored_names.hpp"

namespace kavrel {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kHeaderSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kHeaderSize = 46;

// Little-endian reads that fail instead of leaving the block.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool fits(std::uint64_t at, std::uint64_t size) const {
        // Subtracting instead of adding at and size avoids a 64-bit wrap when the archive supplies
        // a huge offset.
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    // Makes no range check, so the caller must know that the bytes fit. It starts at the highest
    // byte: 50 4b 05 06 reads as 0x06054b50.
    std::uint64_t number(std::uint64_t at, int width) const {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes_[at + i];
        return value;
    }
    std::string_view text(std::uint64_t at, std::uint64_t size) const {
        return {reinterpret_cast<const char*>(bytes_.data() + at), size};
    }
    std::size_t size() const { return bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

struct Directory {
    std::uint64_t entries;
    std::uint64_t offset;
};

std::optional<std::size_t> find_end_record(const Reader& reader) {
    if (reader.size() < kEndSize) return std::nullopt;
    const std::size_t last = reader.size() - kEndSize;
    // An archive comment of up to 0xFFFF bytes may follow the end record, so the search goes back
    // that far. For 100000 bytes, last is 99978 and first is 34443.
    const std::size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
    // The decrement sits in the condition, so first itself is tested and the body does not see a
    // wrapped index when first is 0.
    for (std::size_t at = last + 1; at-- > first;) {
        if (reader.number(at, 4) == kEndSignature) return at;
    }
    return std::nullopt;
}

std::optional<Directory> find_directory(const Reader& reader) {
    const auto end = find_end_record(reader);
    if (!end) return std::nullopt;
    Directory directory{reader.number(*end + 10, 2), reader.number(*end + 16, 4)};
    // A field with all bits set means that the real value is in the ZIP64 record; one such field
    // is enough to take both values from there.
    if (directory.entries != 0xFFFF && directory.offset != 0xFFFFFFFF) return directory;
    if (*end < kEnd64LocatorSize) return std::nullopt;
    // The ZIP64 locator stands directly before the end record and holds the ZIP64 record's offset
    // at byte 8.
    const std::size_t locator = *end - kEnd64LocatorSize;
    if (reader.number(locator, 4) != kEnd64LocatorSignature) return std::nullopt;
    const std::uint64_t end64 = reader.number(locator + 8, 8);
    if (!reader.fits(end64, kEnd64Size) || reader.number(end64, 4) != kEnd64Signature) {
        return std::nullopt;
    }
    return Directory{reader.number(end64 + 32, 8), reader.number(end64 + 48, 8)};
}

}  // namespace

std::optional<std::vector<std::string_view>> zip_stored_names(
    std::span<const std::uint8_t> archive) {
    const Reader reader(archive);
    const auto directory = find_directory(reader);
    if (!directory) return std::nullopt;
    // Each header takes at least kHeaderSize bytes, which bounds a believable entry count.
    if (directory->entries > archive.size() / kHeaderSize) return std::nullopt;
    std::vector<std::string_view> names;
    names.reserve(directory->entries);
    std::uint64_t at = directory->offset;
    for (std::uint64_t i = 0; i < directory->entries; ++i) {
        if (!reader.fits(at, kHeaderSize) || reader.number(at, 4) != kHeaderSignature) {
            return std::nullopt;
        }
        const std::uint64_t name_size = reader.number(at + 28, 2);
        const std::uint64_t extra_size = reader.number(at + 30, 2);
        const std::uint64_t comment_size = reader.number(at + 32, 2);
        if (!reader.fits(at + kHeaderSize, name_size)) return std::nullopt;
        names.push_back(reader.text(at + kHeaderSize, name_size));
        // The extra field and comment are skipped unchecked; if they run past the end, the next
        // round's fits fails before anything is read.
        at += kHeaderSize + name_size + extra_size + comment_size;
    }
    return names;
}

}  // namespace kavrel
