#pragma once
// The file associations under HKEY_CURRENT_USER\Software\Classes: the programmatic identifiers
// for project files and CorelDRAW files, ".kvrs" and the open-with offer for ".cdr".

#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

inline constexpr std::string_view kClassesKey = "Software\\Classes";
inline constexpr std::string_view kProjectClass = "KavrelAtelo.Projeto";
inline constexpr std::string_view kCorelDrawClass = "KavrelAtelo.CDR";
inline constexpr std::string_view kProjectExtension = ".kvrs";
inline constexpr std::string_view kCorelDrawOpenWith = ".cdr\\OpenWithProgids";

// One REG_SZ value under the classes key.
struct ClassValue {
    std::string key;   // path under the classes key
    std::string name;  // empty: the key's unnamed value
    std::string text;
};

// The values for the program in the folder, in the order they are written.
std::vector<ClassValue> file_association_values(std::string_view folder);

}  // namespace kavrel
