/*
 * Checks an archive entry's name piece by piece and rebuilds it as a relative path.
 * safe_relative_path keeps the accepted names on a stack while it walks the components, and
 * is_valid_windows_name judges each name before it goes on. That check uses the UTF-16 form for
 * length, control characters and device names, and the UTF-8 form for the rest.
 */
#include "engine/install/safe_relative_path.hpp"

#include <array>
#include <vector>

#include "engine/paths/path_rules.hpp"
#include "engine/common/text_encoding.hpp"

namespace kavrel {
namespace {

constexpr std::size_t kMaxNameUnits = 255;

bool has_control_character(std::u16string_view name) {
    for (const char16_t unit : name) {
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) return true;
    }
    return false;
}

bool has_forbidden_character(std::string_view name) {
    // These characters are all ASCII, so a byte search cannot match inside a longer UTF-8
    // sequence.
    return name.find_first_of(":<>\"/\\|?*") != std::string_view::npos;
}

char16_t ascii_upper(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') ? unit - u'a' + u'A' : unit;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 and COM/LPT with a superscript one, two or three; the part
// before the first point counts, spaces before that point ignored, in any letter case.
bool is_reserved_device_name(std::u16string_view name) {
    // Without a point, find gives npos and substr keeps the whole name. "nul .txt" becomes "nul ",
    // then "nul", then "NUL", and is refused.
    std::u16string base(name.substr(0, name.find(u'.')));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (char16_t& unit : base) unit = ascii_upper(unit);
    static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
    for (const auto reserved : kPlain) {
        if (base == reserved) return true;
    }
    // Only stem plus one digit is reserved: "COM1" has four units, while "COM10" has five and
    // passes.
    if (base.size() != 4) return false;
    const std::u16string_view stem = std::u16string_view(base).substr(0, 3);
    if (stem != u"COM" && stem != u"LPT") return false;
    const char16_t digit = base[3];
    return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
           digit == u'\u00B3';
}

}  // namespace

bool is_valid_windows_name(std::string_view name) {
    if (name.empty()) return false;
    const std::u16string wide = utf8_to_utf16(name);
    if (wide.size() > kMaxNameUnits) return false;
    if (has_control_character(wide) || has_forbidden_character(name)) return false;
    if (name.back() == ' ' || name.back() == '.') return false;
    return !is_reserved_device_name(wide);
}

std::optional<std::string> safe_relative_path(std::string_view entry_name) {
    if (entry_name.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> held;
    for (const PathComponent& component : path_components(entry_name)) {
        switch (component.kind) {
            case PathComponent::Kind::Prefix:
            case PathComponent::Kind::Root:
                if (!held.empty()) return std::nullopt;
                break;
            case PathComponent::Kind::CurrentFolder:
                break;
            case PathComponent::Kind::ParentFolder:
                // "a/../b" pushes and pops "a" and gives "b"; in "a/../../b" the second ".." finds
                // the stack empty and the whole name is refused.
                if (held.empty()) return std::nullopt;
                held.pop_back();
                break;
            case PathComponent::Kind::Name:
                // Tested before the push, so a bad name is refused even if a later ".." would have
                // dropped it.
                if (!is_valid_windows_name(component.text)) return std::nullopt;
                held.push_back(component.text);
                break;
        }
    }
    std::string relative;
    for (const std::string_view name : held) {
        if (!relative.empty()) relative += '\\';
        relative += name;
    }
    // Empty, but not none, when no name is left, as for "a/..".
    return relative;
}

}  // namespace kavrel
