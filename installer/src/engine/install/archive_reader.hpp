#pragma once
// A ZIP archive read in place from a byte block in memory (libzip for the directory and names,
// zlib for the data). Failures come back as the reader's own message.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavrel {

// A value, or the archive reader's message for why there is none.
template <class T>
struct ArchiveResult {
    std::optional<T> value;
    std::string error;

    bool ok() const { return value.has_value(); }
};

struct ArchiveEntry {
    std::uint64_t index = 0;
    std::string name;  // decoded (UTF-8)
    std::uint64_t size = 0;
    bool name_has_nul = false;  // the stored name holds a NUL that the decoded name cuts off

    // The decoded name ends in "/" or "\".
    bool is_directory() const;
    // Where the entry goes below the install folder; none when it must not be written.
    std::optional<std::string> safe_relative_path() const;
};

// Receives an entry's decompressed bytes in order; returns a message to stop the copy.
using ChunkSink = std::function<std::optional<std::string>(std::span<const std::uint8_t>)>;

class Archive {
  public:
    // Opens the archive over the bytes, which must outlive it; nothing is copied.
    static ArchiveResult<Archive> open(std::span<const std::uint8_t> bytes);
    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    std::uint64_t entry_count() const;
    ArchiveResult<ArchiveEntry> entry(std::uint64_t index) const;
    // Streams the entry's decompressed bytes to the sink in fixed chunks and checks their
    // CRC-32 and size; none on success, else the reader's message or the sink's.
    std::optional<std::string> read_entry(std::uint64_t index, const ChunkSink& sink);

  private:
    struct State;
    explicit Archive(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace kavrel
