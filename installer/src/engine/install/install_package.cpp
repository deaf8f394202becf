#include "engine/install/install_package.hpp"

#include <fmt/format.h>

#include <bit>
#include <optional>
#include <vector>

#include "engine/install/archive_reader.hpp"
#include "engine/files/file_error.hpp"
#include "engine/files/file_system.hpp"
#include "engine/install/installed_list.hpp"
#include "engine/install/old_copies.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {
namespace {

constexpr std::string_view kUninstallerName = "desinstalar.exe";
constexpr std::string_view kListName = "instalados.txt";
// The 32-bit float nearest to 0.9.
constexpr float kExtractionShare = std::bit_cast<float>(0x3F666666u);

// The destination open for writing, or the step's message.
struct OpenedDestination {
    std::optional<OutputFile> file;
    std::string failure;
};

// Creates the destination for writing, moving it aside first when another process holds it.
OpenedDestination open_destination(const std::string& destination) {
    auto file = OutputFile::create(destination);
    if (file.ok()) return {std::move(file.value()), {}};
    const SystemError first = file.error();
    if (!is_in_use(first)) return {std::nullopt, file_error_text(destination, first)};
    const std::string aside = aside_path(destination);
    delete_file(aside);
    // The rename's own failure is dropped: the first one says why the file could not be written.
    if (rename_replacing(destination, aside))
        return {std::nullopt, file_error_text(destination, first)};
    auto again = OutputFile::create(destination);
    if (again.ok()) return {std::move(again.value()), {}};
    return {std::nullopt, file_error_text(destination, again.error())};
}

// The folder above a relative path's last component, inside the install folder.
std::string parent_inside(const std::string& folder, const std::string& relative) {
    const std::size_t separator = relative.rfind('\\');
    if (separator == std::string::npos) return folder;
    return join_path(folder, relative.substr(0, separator));
}

// Writes one file entry; none on success, else the step's message.
std::optional<std::string> extract_file(Archive& archive, std::uint64_t index,
                                        const std::string& folder, const std::string& relative) {
    const std::string destination = join_path(folder, relative);
    if (auto failure = create_folders(parent_inside(folder, relative)))
        return system_error_text(*failure);
    auto opened = open_destination(destination);
    if (!opened.file) return opened.failure;
    OutputFile& output = *opened.file;
    auto failure = archive.read_entry(
        index, [&](std::span<const std::uint8_t> chunk) -> std::optional<std::string> {
            if (auto error = output.write(chunk.data(), chunk.size()))
                return system_error_text(*error);
            return std::nullopt;
        });
    if (!failure) {
        if (auto error = output.close()) failure = system_error_text(*error);
    }
    if (failure) return fmt::format("não foi possível gravar {}: {}", destination, *failure);
    return std::nullopt;
}

// Copies the running program to the uninstaller unless it already is that file.
std::optional<std::string> copy_uninstaller(const std::string& folder) {
    const auto running = running_executable_path();
    if (!running.ok()) return system_error_text(running.error());
    const std::string uninstaller = join_path(folder, kUninstallerName);
    // Compared as the file system sees it, so that another spelling of the folder still matches.
    if (is_same_file(running.value(), uninstaller)) return std::nullopt;
    if (auto failure = copy_file_replacing(running.value(), uninstaller)) {
        return file_error_text(uninstaller, *failure);
    }
    return std::nullopt;
}

}  // namespace

float entry_progress(std::uint64_t index, std::uint64_t count) {
    const float done = static_cast<float>(index + 1);
    const float total = static_cast<float>(count);
    const float fraction = done / total;
    return fraction * kExtractionShare;
}

bool package_has_entries(std::span<const std::uint8_t> package) {
    const auto archive = Archive::open(package);
    return archive.ok() && archive.value->entry_count() >= 1;
}

StepResult install_package(std::span<const std::uint8_t> package, const std::string& folder,
                           bool create_desktop_shortcut, const ProgressCallback& progress,
                           const RegisterIntegration& register_integration) {
    auto opened = Archive::open(package);
    if (!opened.ok())
        return StepResult::failure(fmt::format("pacote do instalador inválido: {}", opened.error));
    Archive& archive = *opened.value;
    const std::uint64_t count = archive.entry_count();
    if (count == 0)
        return StepResult::failure("este instalador foi gerado sem os arquivos do programa");
    if (auto failure = create_folders(folder)) {
        return StepResult::failure(
            fmt::format("não foi possível criar {}: {}", folder, system_error_text(*failure)));
    }
    remove_old_copies(folder);

    std::vector<std::string> installed;
    for (std::uint64_t index = 0; index < count; ++index) {
        auto entry = archive.entry(index);
        if (!entry.ok()) return StepResult::failure(entry.error);
        const auto relative = entry.value->safe_relative_path();
        if (!relative) continue;
        if (entry.value->is_directory()) {
            if (auto failure = create_folders(join_path(folder, *relative))) {
                return StepResult::failure(system_error_text(*failure));
            }
        } else {
            // A file entry whose name comes down to the folder itself has nothing to write to.
            if (relative->empty()) continue;
            if (auto failure = extract_file(archive, index, folder, *relative))
                return StepResult::failure(*failure);
            installed.push_back(*relative);
        }
        progress(entry_progress(index, count));
    }

    if (auto failure = copy_uninstaller(folder)) return StepResult::failure(*failure);
    installed.emplace_back(kUninstallerName);
    if (auto failure =
            write_whole_file(join_path(folder, kListName), installed_list_text(installed))) {
        return StepResult::failure(system_error_text(*failure));
    }
    const std::uint64_t size_kib = installed_size_kib(folder, installed);
    StepResult registered = register_integration(folder, create_desktop_shortcut, size_kib);
    if (!registered.ok()) return registered;
    progress(1.0f);
    return StepResult::success();
}

}  // namespace kavrel
