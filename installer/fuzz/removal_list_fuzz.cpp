// The removal list over any text, for each install folder: every path it would delete, and every
// folder it would try to remove, lies strictly inside the folder.

#include <cstdint>
#include <string_view>

#include "engine/removal/removal_list.hpp"
#include "inside_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view folder : kavrel::fuzz::kInstallFolders) {
        for (const kavrel::ListedRemoval& removal : kavrel::listed_removals(folder, text)) {
            kavrel::fuzz::expect_strictly_inside(folder, removal.path, "listed file");
            if (removal.emptied_folder) {
                kavrel::fuzz::expect_strictly_inside(folder, *removal.emptied_folder,
                                                     "emptied folder");
            }
        }
    }
    return 0;
}
