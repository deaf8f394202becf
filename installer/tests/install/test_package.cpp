/*
 * Builds ZIP archives through libzip, either in memory or straight into a file. Both ways open an
 * archive, hand it to add_entries and close it, and only the close writes the bytes. add_entries
 * throws when an entry cannot be added.
 */
#include "test_package.hpp"

#include <zip.h>

#include <cstdlib>
#include <stdexcept>

namespace kavrel::testing {
namespace {

void add_entries(zip_t* archive, const std::vector<PackageEntry>& entries) {
    for (const PackageEntry& entry : entries) {
        if (!entry.name.empty() && entry.name.back() == '/') {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                throw std::runtime_error(zip_strerror(archive));
            continue;
        }
        // The final 0 leaves the bytes with the caller: libzip neither copies nor frees them, so
        // `entries` must stay alive and unchanged until zip_close has read them.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // has to be freed here.
            zip_source_free(source);
            throw std::runtime_error(zip_strerror(archive));
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    }
}

}  // namespace

std::vector<std::uint8_t> make_package(const std::vector<PackageEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error(zip_error_strerror(&error));
    // zip_close releases the archive's reference to the buffer. This extra one keeps the buffer
    // readable afterwards and is given back by zip_source_free at the end.
    zip_source_keep(buffer);
    add_entries(archive, entries);
    if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));
    std::vector<std::uint8_t> bytes;
    zip_stat_t stat;
    // The size is known only after the close. libzip writes no archive when there are no entries,
    // and the result is then an empty vector.
    if (zip_source_stat(buffer, &stat) == 0 && stat.size > 0) {
        bytes.resize(stat.size);
        zip_source_open(buffer);
        zip_source_read(buffer, bytes.data(), bytes.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

bool write_package_file(const std::string& path, const std::vector<PackageEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    add_entries(archive, entries);
    return zip_close(archive) == 0;
}

}  // namespace kavrel::testing
