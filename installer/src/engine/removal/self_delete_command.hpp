#pragma once
// The hidden command that deletes the uninstaller and the empty install folder a little after
// the removal step. The paths never stand in the command text: cmd would expand any "%name%"
// in them. They travel in variables of the child's own environment, which the command names.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrel {

inline constexpr std::string_view kUninstallerVariable = "KAVREL_DESINSTALADOR";
inline constexpr std::string_view kFolderVariable = "KAVREL_PASTA";

struct SelfDeleteCommand {
    // What follows "/C ": ping, then del and rmdir of the quoted variables.
    std::string text;
    // The variables to add to the child's environment, name and value.
    std::vector<std::pair<std::string, std::string>> variables;
    // Names of variables to leave out of the child's environment: every "%name%" that the paths
    // hold. A cmd that expands the substituted text once more (as Wine's does) then finds none.
    std::vector<std::string> hidden_variables;
};

SelfDeleteCommand self_delete_command(std::string_view folder);

// The child's environment block: the parent's "NAME=value" entries without the hidden names and
// with the added variables in place of any of the same name (names compared ignoring ASCII case),
// sorted by name, each ended by NUL, the block ended by one more NUL.
std::u16string environment_block(const std::vector<std::u16string>& parent_entries,
                                 const std::vector<std::pair<std::string, std::string>>& variables,
                                 const std::vector<std::string>& hidden_variables);

}  // namespace kavrel
