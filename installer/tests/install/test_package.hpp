#pragma once
// Small ZIP packages made with libzip's writer, for tests and the benchmark.

#include <cstdint>
#include <string>
#include <vector>

namespace kavrel::testing {

struct PackageEntry {
    std::string name;  // a name ending in "/" makes a directory entry
    std::string data;
    bool stored = false;  // kept uncompressed instead of deflated
};

// The archive's bytes.
std::vector<std::uint8_t> make_package(const std::vector<PackageEntry>& entries);
// Writes the archive to a file; false when libzip fails.
bool write_package_file(const std::string& path, const std::vector<PackageEntry>& entries);

}  // namespace kavrel::testing
