// The central-directory reader over any bytes: every name it hands out lies inside the block,
// and a name that the safe relative path accepts stays inside the install folder.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/install/safe_relative_path.hpp"
#include "engine/install/zip_stored_names.hpp"
#include "inside_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto names = kavrel::zip_stored_names({data, size});
    if (!names) return 0;
    const char* begin = reinterpret_cast<const char*>(data);
    for (const std::string_view name : *names) {
        if (name.data() < begin || name.size() > size ||
            name.data() - begin > static_cast<std::ptrdiff_t>(size - name.size())) {
            std::fprintf(stderr, "FINDING: a stored name outside the archive's bytes\n");
            std::abort();
        }
        // Reads every byte of the view, which AddressSanitizer checks.
        const bool has_nul = std::memchr(name.data(), 0, name.size()) != nullptr;
        const auto relative = kavrel::safe_relative_path(name);
        if (relative && has_nul) {
            std::fprintf(stderr, "FINDING: a name with a NUL accepted\n");
            std::abort();
        }
        if (relative) {
            const bool directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
            kavrel::fuzz::expect_entry_inside(name, *relative, directory);
        }
    }
    return 0;
}
