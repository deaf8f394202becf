/*
 * Takes the integration out of the user's account: shortcuts under both display names, then the
 * uninstall key, then the file associations. The last part works through the opened classes key
 * and is skipped when that key cannot be opened.
 */
#include "engine/integration/file_associations.hpp"
#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/integration/integration.hpp"
#include "engine/integration/registry.hpp"
#include "engine/integration/shortcut_paths.hpp"
#include "engine/integration/uninstall_entry.hpp"

namespace kavrel {
namespace {

// ".kvrs" goes only while it still names our programmatic identifier.
bool extension_is_ours(const RegistryKey& classes) {
    auto extension = classes.open(kProjectExtension, RegistryKey::Access::Read);
    if (!extension.ok()) return false;
    const auto text = extension.value().unnamed_text();
    // A failed read also counts as not ours, so in doubt the extension's key stays.
    return text.ok() && text.value() == kProjectClass;
}

}  // namespace

void unregister_integration() {
    // Every deletion below ignores its own failure.
    for (const auto name : {kDisplayName, kEarlierDisplayName}) {
        const ShortcutPaths paths = shortcut_paths(name);
        // A shortcut path may be unset, so each is tested before it is dereferenced.
        if (paths.start_menu) delete_file(*paths.start_menu);
        if (paths.desktop) delete_file(*paths.desktop);
    }
    const RegistryKey root = RegistryKey::current_user();
    root.delete_tree(kUninstallKey);

    // Opened rather than created, so that a removal does not leave a new key behind.
    auto classes = root.open(kClassesKey, RegistryKey::Access::All);
    if (!classes.ok()) return;
    classes.value().delete_tree(kProjectClass);
    classes.value().delete_tree(kCorelDrawClass);
    if (extension_is_ours(classes.value())) classes.value().delete_tree(kProjectExtension);
    auto open_with = classes.value().open(kCorelDrawOpenWith, RegistryKey::Access::All);
    // Other programs can list themselves under the same key, so only our own value goes, not the
    // tree.
    if (open_with.ok()) open_with.value().delete_value(kCorelDrawClass);
}

}  // namespace kavrel
