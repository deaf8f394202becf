#include "engine/removal/self_delete_command.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/paths/path_rules.hpp"
#include "engine/common/text_encoding.hpp"

namespace kavrel {
namespace {

char16_t ascii_upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

std::u16string upper_name(std::u16string_view entry) {
    // A leading "=" belongs to the name (the per-drive folders "=C:=...").
    const std::size_t end = entry.find(u'=', 1);
    std::u16string name(entry.substr(0, end));
    std::transform(name.begin(), name.end(), name.begin(), ascii_upper);
    return name;
}

// The names that cmd could expand in the text: what stands between two "%" signs, up to a ":"
// (the substring and replacement forms).
void add_percent_names(std::string_view text, std::vector<std::string>& names) {
    std::size_t start = text.find('%');
    while (start != std::string_view::npos) {
        const std::size_t end = text.find('%', start + 1);
        if (end == std::string_view::npos) break;
        std::string_view name = text.substr(start + 1, end - start - 1);
        name = name.substr(0, name.find(':'));
        if (!name.empty()) names.emplace_back(name);
        start = end;
    }
}

}  // namespace

SelfDeleteCommand self_delete_command(std::string_view folder) {
    SelfDeleteCommand command;
    const std::string uninstaller = join_path(folder, "desinstalar.exe");
    command.text = fmt::format("ping 127.0.0.1 -n 3 > nul & del /q \"%{}%\" & rmdir \"%{}%\"",
                               kUninstallerVariable, kFolderVariable);
    command.variables = {{std::string(kUninstallerVariable), uninstaller},
                         {std::string(kFolderVariable), std::string(folder)}};
    add_percent_names(uninstaller, command.hidden_variables);
    add_percent_names(folder, command.hidden_variables);
    return command;
}

std::u16string environment_block(const std::vector<std::u16string>& parent_entries,
                                 const std::vector<std::pair<std::string, std::string>>& variables,
                                 const std::vector<std::string>& hidden_variables) {
    std::vector<std::u16string> dropped;
    for (const auto& [name, value] : variables) dropped.push_back(upper_name(utf8_to_utf16(name)));
    for (const auto& name : hidden_variables) dropped.push_back(upper_name(utf8_to_utf16(name)));

    std::vector<std::u16string> entries;
    for (const auto& entry : parent_entries) {
        if (std::find(dropped.begin(), dropped.end(), upper_name(entry)) == dropped.end()) {
            entries.push_back(entry);
        }
    }
    for (const auto& [name, value] : variables)
        entries.push_back(utf8_to_utf16(name + "=" + value));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return upper_name(a) < upper_name(b); });

    std::u16string block;
    for (const auto& entry : entries) {
        block += entry;
        block += u'\0';
    }
    if (entries.empty()) block += u'\0';
    block += u'\0';
    return block;
}

}  // namespace kavrel
