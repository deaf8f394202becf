/*
 * Builds the registry values that tie file types to the installed program, without writing them.
 * Each class gets a description, an icon and an open command; the last two values point the
 * extensions at those classes.
 */
#include "engine/integration/file_associations.hpp"

#include <fmt/format.h>

#include "engine/folders/install_folder.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {

std::vector<ClassValue> file_association_values(std::string_view folder) {
    const std::string program = join_path(folder, kProgramFileName);
    const std::string icon = fmt::format("\"{}\",0", program);
    // The quotes keep paths with spaces whole; Windows puts the opened file's path in place of %1.
    const std::string command = fmt::format("\"{}\" \"%1\"", program);
    std::vector<ClassValue> values;
    for (const auto& [id, description] : {std::pair{kProjectClass, "Projeto Kavrel Plenara"},
                                          std::pair{kCorelDrawClass, "Arquivo CorelDRAW"}}) {
        const std::string key(id);
        values.push_back({key, "", description});
        values.push_back({key + "\\DefaultIcon", "", icon});
        values.push_back({key + "\\shell\\open\\command", "", command});
    }
    values.push_back({std::string(kProjectExtension), "", std::string(kProjectClass)});
    // Here the class is the value's name and the text stays empty, so the program is offered for
    // ".cdr" without becoming its default.
    values.push_back({std::string(kCorelDrawOpenWith), std::string(kCorelDrawClass), ""});
    return values;
}

}  // namespace kavrel
