/*
 * Reads a ZIP archive from memory and streams its entries to a sink. libzip parses the directory;
 * read_entry then sends plain stored and deflated entries through loops that fetch the raw bytes
 * and do their own size and CRC-32 checks, and leaves the rest to libzip. The buffers and the
 * inflater live in State and are reused from entry to entry, so a sink must not start another read
 * on the same archive. Bytes reach the sink before the final checks, so a returned message means
 * that what was delivered must not be relied on.
 */
#include "engine/install/archive_reader.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "engine/install/safe_relative_path.hpp"
#include "engine/install/zip_stored_names.hpp"

namespace kavrel {
namespace {

// Compressed bytes are read in kInputChunk pieces and inflated into kOutputChunk before each write:
// large enough that writes stay few, small enough that no entry is ever held whole.
constexpr std::size_t kInputChunk = std::size_t{1} << 20;
constexpr std::size_t kOutputChunk = std::size_t{1} << 20;
constexpr zip_uint16_t kUnicodePathField = 0x7075;

// Gives the checks made here the same wording as libzip's own errors. The text is copied before
// zip_error_fini, which may free it.
std::string reader_message(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

struct ZipDiscard {
    // Closes the archive without writing anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

bool ArchiveEntry::is_directory() const {
    // An empty name is not a directory, and calling back() on it would be undefined.
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

std::optional<std::string> ArchiveEntry::safe_relative_path() const {
    // The decoded name stops at the NUL, so it is not the full name that the archive holds: a
    // stored "a.txt", NUL, "b" would show as "a.txt". Such an entry gets no path, and
    // install_package skips it.
    if (name_has_nul) return std::nullopt;
    return kavrel::safe_relative_path(name);
}

struct Archive::State {
    std::unique_ptr<zip_t, ZipDiscard> zip;
    std::vector<std::string_view> stored_names;  // empty when the directory could not be walked
    std::unique_ptr<std::uint8_t[]> input;
    std::unique_ptr<std::uint8_t[]> output;
    // Holds a value only after inflateInit2 has succeeded, so the destructor ends just what was
    // begun. zlib's internal state points back at this z_stream, which must therefore not change
    // address; State sits behind a unique_ptr, so moving an Archive leaves it in place.
    std::optional<z_stream> inflater;

    ~State() {
        if (inflater) inflateEnd(&*inflater);
    }

    std::uint8_t* input_buffer() {
        // Allocated on first use and not zeroed; an archive whose entries are only listed never
        // pays for the buffers.
        if (!input) input.reset(new std::uint8_t[kInputChunk]);
        return input.get();
    }
    std::uint8_t* output_buffer() {
        if (!output) output.reset(new std::uint8_t[kOutputChunk]);
        return output.get();
    }
    // A raw-deflate inflater, made once and reset for every entry.
    z_stream* reset_inflater() {
        if (inflater) {
            // Also clears what an entry abandoned halfway left in the inflater.
            if (inflateReset(&*inflater) != Z_OK) return nullptr;
            return &*inflater;
        }
        // emplace() zeroes the structure, which gives zlib the null allocator pointers that select
        // its default allocator.
        inflater.emplace();
        // Negative window bits mean raw deflate data without the zlib header and trailer, which is
        // how ZIP stores it.
        if (inflateInit2(&*inflater, -MAX_WBITS) != Z_OK) {
            inflater.reset();
            return nullptr;
        }
        return &*inflater;
    }

    std::optional<std::string> read_stored(zip_file_t* file, const zip_stat_t& stat,
                                           const ChunkSink& sink);
    std::optional<std::string> read_deflated(zip_file_t* file, const zip_stat_t& stat,
                                             const ChunkSink& sink);
    std::optional<std::string> read_through_library(std::uint64_t index, const ChunkSink& sink);
};

Archive::Archive(std::unique_ptr<State> state) : state_(std::move(state)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

ArchiveResult<Archive> Archive::open(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the bytes, which stay the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return {std::nullopt, message};
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        // libzip takes over the source only when the open succeeds, so after a failure it is freed
        // here.
        zip_source_free(source);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return {std::nullopt, message};
    }
    zip_error_fini(&error);
    auto state = std::make_unique<State>();
    state->zip.reset(zip);
    auto stored = zip_stored_names(bytes);
    // The names are matched to entries by index, so a list of another length could pair an entry
    // with the wrong name. It is dropped then.
    if (stored && stored->size() == static_cast<std::size_t>(zip_get_num_entries(zip, 0))) {
        state->stored_names = std::move(*stored);
    }
    return {Archive(std::move(state)), {}};
}

std::uint64_t Archive::entry_count() const {
    const zip_int64_t count = zip_get_num_entries(state_->zip.get(), 0);
    // A negative count cast to unsigned would become a huge number of entries.
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

ArchiveResult<ArchiveEntry> Archive::entry(std::uint64_t index) const {
    zip_t* zip = state_->zip.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0) return {std::nullopt, zip_strerror(zip)};
    ArchiveEntry entry;
    entry.index = index;
    entry.name = stat.name != nullptr ? stat.name : "";
    // 0 also stands for a size that libzip does not know.
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    if (index < state_->stored_names.size())
        entry.name_has_nul = holds_nul(state_->stored_names[index]);
    zip_uint16_t field_size = 0;
    const zip_uint8_t* field = zip_file_extra_field_get_by_id(zip, index, kUnicodePathField, 0,
                                                              &field_size, ZIP_FL_CENTRAL);
    // The Unicode path field (version, CRC of the stored name, name) may stand in for the name.
    if (field != nullptr && field_size > 5) {
        entry.name_has_nul =
            entry.name_has_nul ||
            holds_nul(std::string_view(reinterpret_cast<const char*>(field) + 5, field_size - 5));
    }
    // A lookup that finds no such field can leave an error in the archive; it is cleared so that a
    // later zip_strerror does not show it.
    zip_error_clear(zip);
    return {std::move(entry), {}};
}

std::optional<std::string> Archive::read_entry(std::uint64_t index, const ChunkSink& sink) {
    zip_t* zip = state_->zip.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0) return std::string(zip_strerror(zip));
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC |
                                     ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // The fields of `stat` mean something only when their valid bits are set, so all five are
    // required before the direct paths use them.
    const bool plain = (stat.valid & kNeeded) == kNeeded && stat.encryption_method == ZIP_EM_NONE;
    if (!plain || (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)) {
        return state_->read_through_library(index, sink);
    }
    // ZIP_FL_COMPRESSED yields the bytes as stored, without decompression or a CRC check by
    // libzip, so both readers below check for themselves.
    ZipFile file(zip_fopen_index(zip, index, ZIP_FL_COMPRESSED));
    if (!file) return std::string(zip_strerror(zip));
    return stat.comp_method == ZIP_CM_STORE ? state_->read_stored(file.get(), stat, sink)
                                            : state_->read_deflated(file.get(), stat, sink);
}

std::optional<std::string> Archive::State::read_stored(zip_file_t* file, const zip_stat_t& stat,
                                                       const ChunkSink& sink) {
    // Stored data is not compressed, so both sizes must agree.
    if (stat.comp_size != stat.size) return reader_message(ZIP_ER_INCONS);
    std::uint8_t* buffer = output_buffer();
    uLong crc = crc32_z(0, Z_NULL, 0);
    std::uint64_t remaining = stat.size;
    while (remaining > 0) {
        const zip_int64_t got =
            zip_fread(file, buffer, std::min<std::uint64_t>(remaining, kOutputChunk));
        if (got < 0) return std::string(zip_file_strerror(file));
        // The data ended before the promised size. Without this test the loop would never finish,
        // as `remaining` would stop falling.
        if (got == 0) return reader_message(ZIP_ER_EOF);
        const auto size = static_cast<std::size_t>(got);
        crc = crc32_z(crc, buffer, size);
        if (auto failure = sink({buffer, size})) return failure;
        remaining -= size;
    }
    if (crc != stat.crc) return reader_message(ZIP_ER_CRC);
    return std::nullopt;
}

// Refills the input only when zlib has used it up, and empties the output only when it is full or
// the stream has ended. An entry of 2.5 MiB thus reaches the sink as 1, 1 and 0.5 MiB.
std::optional<std::string> Archive::State::read_deflated(zip_file_t* file, const zip_stat_t& stat,
                                                         const ChunkSink& sink) {
    z_stream* stream = reset_inflater();
    if (stream == nullptr) return reader_message(ZIP_ER_ZLIB);
    std::uint8_t* in = input_buffer();
    std::uint8_t* out = output_buffer();
    std::uint64_t compressed_left = stat.comp_size;
    std::uint64_t produced = 0;
    uLong crc = crc32_z(0, Z_NULL, 0);
    // inflateReset leaves avail_in alone, so input left over from an entry that failed would
    // otherwise be read as part of this one.
    stream->avail_in = 0;
    stream->next_out = out;
    stream->avail_out = kOutputChunk;
    bool ended = false;
    while (!ended) {
        if (stream->avail_in == 0 && compressed_left > 0) {
            const zip_int64_t got =
                zip_fread(file, in, std::min<std::uint64_t>(compressed_left, kInputChunk));
            if (got < 0) return std::string(zip_file_strerror(file));
            if (got == 0) return reader_message(ZIP_ER_EOF);
            compressed_left -= static_cast<std::uint64_t>(got);
            stream->next_in = in;
            stream->avail_in = static_cast<uInt>(got);
        }
        const int status = inflate(stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ended = true;
        } else if (status == Z_BUF_ERROR && stream->avail_in == 0 && compressed_left == 0) {
            return reader_message(ZIP_ER_EOF);
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            return reader_message(ZIP_ER_COMPRESSED_DATA);
        }
        const std::size_t filled = kOutputChunk - stream->avail_out;
        // When the output fills exactly at the end of the data, the last round may produce
        // nothing, and the sink is then not called with an empty chunk.
        if (filled > 0 && (ended || stream->avail_out == 0)) {
            produced += filled;
            // Checked before the sink is called, so the sink never receives more bytes than the
            // directory declares.
            if (produced > stat.size) return reader_message(ZIP_ER_INCONS);
            crc = crc32_z(crc, out, filled);
            if (auto failure = sink({out, filled})) return failure;
            stream->next_out = out;
            stream->avail_out = kOutputChunk;
        }
    }
    // Catches a stream that ends properly but is shorter than declared.
    if (produced != stat.size) return reader_message(ZIP_ER_INCONS);
    if (crc != stat.crc) return reader_message(ZIP_ER_CRC);
    return std::nullopt;
}

// Methods and encryptions that the fast paths do not handle go through libzip's own layers,
// which check the CRC-32 themselves.
std::optional<std::string> Archive::State::read_through_library(std::uint64_t index,
                                                                const ChunkSink& sink) {
    // Without flags libzip decrypts and decompresses by itself. No password is set here, so an
    // encrypted entry fails at this point with libzip's message.
    ZipFile file(zip_fopen_index(zip.get(), index, 0));
    if (!file) return std::string(zip_strerror(zip.get()));
    std::uint8_t* buffer = output_buffer();
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, kOutputChunk);
        if (got < 0) return std::string(zip_file_strerror(file.get()));
        if (got == 0) return std::nullopt;
        if (auto failure = sink({buffer, static_cast<std::size_t>(got)})) return failure;
    }
}

}  // namespace kavrel
