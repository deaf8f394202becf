/*
 * Writes the integration in a fixed order: shortcuts, uninstall values, file associations. The
 * helpers return a message on failure and nothing on success, and register_integration turns the
 * first message into a failed StepResult. Nothing is rolled back, so whatever was written before a
 * failure stays. Shortcuts under the earlier display name are replaced by ones under the current
 * name.
 */
#include <fmt/format.h>

#include "engine/integration/file_associations.hpp"
#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/integration/integration.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/integration/registry.hpp"
#include "engine/integration/shortcut_paths.hpp"
#include "engine/integration/shortcut_writer.hpp"
#include "engine/integration/uninstall_entry.hpp"

namespace kavrel {
namespace {

bool exists(const std::optional<std::string>& path) { return path && path_exists(*path); }

void delete_if_present(const std::optional<std::string>& path) {
    if (path) delete_file(*path);  // a shortcut that is not there is no failure
}

// Returns the error message, or none once the link is written. The link takes its target and its
// icon from the program in the install folder.
std::optional<std::string> write_shortcut(const std::string& path, const std::string& folder) {
    const std::string program = join_path(folder, kProgramFileName);
    auto target = read_shell_link_target(program);
    if (auto* error = std::get_if<ShellLinkError>(&target)) {
        return fmt::format("atalho: {}", error->text);
    }
    ShellLink link;
    link.target = std::move(std::get<ShellLinkTarget>(target));
    link.working_folder = folder;
    link.icon_location = program;
    link.name = std::string(kDisplayName);
    // The link is written into this folder, so the folder has to be created first.
    if (const auto shortcut_folder = parent_path(path)) create_folders(*shortcut_folder);
    if (auto error = write_shell_link(path, link)) {
        return fmt::format("atalho {}: {}", path, error->text);
    }
    return std::nullopt;
}

std::optional<std::string> write_shortcuts(const std::string& folder,
                                           bool create_desktop_shortcut) {
    const ShortcutPaths current = shortcut_paths(kDisplayName);
    const ShortcutPaths earlier = shortcut_paths(kEarlierDisplayName);
    // Must be worked out before the deletions below, which remove the evidence. With
    // create_desktop_shortcut false and an earlier Desktop shortcut present, the result is true,
    // and the user gets the shortcut back under the current name.
    const bool keep_desktop = create_desktop_shortcut || exists(earlier.desktop);
    delete_if_present(earlier.start_menu);
    delete_if_present(earlier.desktop);
    // An unset path skips that shortcut and is not a failure.
    if (current.start_menu) {
        if (auto message = write_shortcut(*current.start_menu, folder)) return message;
    }
    if (current.desktop) {
        if (!keep_desktop) {
            // Without the option, and with no earlier shortcut to carry over, a Desktop shortcut
            // left under the current name is removed.
            delete_file(*current.desktop);
        } else if (auto message = write_shortcut(*current.desktop, folder)) {
            return message;
        }
    }
    return std::nullopt;
}

std::optional<std::string> write_values(const RegistryKey& key,
                                        const std::vector<RegistryValue>& values) {
    for (const auto& value : values) {
        const auto* text = std::get_if<std::string>(&value.data);
        // Data that is not text is taken as a 32-bit number; std::get would throw for any other
        // kind.
        const auto error = text ? key.set_text(value.name, *text)
                                : key.set_dword(value.name, std::get<std::uint32_t>(value.data));
        if (error) return registry_error_message(*error);
    }
    return std::nullopt;
}

}  // namespace

StepResult register_integration(const std::string& folder, bool create_desktop_shortcut,
                                std::uint64_t size_kib) {
    if (auto message = write_shortcuts(folder, create_desktop_shortcut)) {
        return StepResult::failure(std::move(*message));
    }
    const RegistryKey root = RegistryKey::current_user();
    // create opens the key if it is already there, so a repeated install or an update writes over
    // the same values.
    auto uninstall = root.create(kUninstallKey);
    if (!uninstall.ok()) return StepResult::failure(registry_error_message(uninstall.error()));
    if (auto message = write_values(uninstall.value(), uninstall_entry_values(folder, size_kib))) {
        return StepResult::failure(std::move(*message));
    }
    auto classes = root.create(kClassesKey);
    if (!classes.ok()) return StepResult::failure(registry_error_message(classes.error()));
    for (const auto& value : file_association_values(folder)) {
        // create also makes missing parent keys, so "shell\open\command" needs no separate step
        // for "shell" and "open".
        auto key = classes.value().create(value.key);
        if (!key.ok()) return StepResult::failure(registry_error_message(key.error()));
        if (auto error = key.value().set_text(value.name, value.text)) {
            return StepResult::failure(registry_error_message(*error));
        }
    }
    return StepResult::success();
}

bool desktop_shortcut_exists() {
    // Both names count, because a shortcut from an earlier install keeps its old name until
    // register_integration replaces it.
    return exists(shortcut_paths(kDisplayName).desktop) ||
           exists(shortcut_paths(kEarlierDisplayName).desktop);
}

}  // namespace kavrel
