#pragma once
// "instalados.txt": the files that an install run wrote, relative to the install folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Each relative path followed by one line feed, in list order.
std::string installed_list_text(const std::vector<std::string>& list);

// The listed files' sizes added up, in KiB with the remainder dropped; an unreadable size counts 0.
std::uint64_t installed_size_kib(std::string_view folder, const std::vector<std::string>& list);

}  // namespace kavrel
