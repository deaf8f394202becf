// The archive reader over any bytes, walked as the install step walks it: each entry taken, its
// safe relative path checked against the install folders, its bytes streamed and checked.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/install/archive_reader.hpp"
#include "inside_folder.hpp"

namespace {

// Bounds the bytes streamed per input, so that a small input that inflates to gigabytes costs
// no more than an ordinary one.
constexpr std::size_t kStreamBudget = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto opened = kavrel::Archive::open({data, size});
    if (!opened.ok()) return 0;
    kavrel::Archive& archive = *opened.value;
    std::size_t streamed = 0;
    for (std::uint64_t index = 0; index < archive.entry_count(); ++index) {
        const auto entry = archive.entry(index);
        if (!entry.ok()) continue;
        const auto relative = entry.value->safe_relative_path();
        if (relative) {
            kavrel::fuzz::expect_entry_inside(entry.value->name, *relative,
                                              entry.value->is_directory());
        }
        if (streamed >= kStreamBudget) continue;
        archive.read_entry(index, [&](std::span<const std::uint8_t> chunk) {
            streamed += chunk.size();
            return streamed < kStreamBudget ? std::nullopt : std::optional<std::string>("budget");
        });
    }
    return 0;
}
