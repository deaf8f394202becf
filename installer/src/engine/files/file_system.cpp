/*
 * Writes a file in one call through OutputFile, whose destructor closes it if the write fails;
 * close can still report a failure of its own.
 */
#include "engine/files/file_system.hpp"

namespace kavrel {

std::optional<SystemError> write_whole_file(std::string_view path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file.ok()) return file.error();
    if (auto failure = file.value().write(bytes.data(), bytes.size())) return failure;
    return file.value().close();
}

}  // namespace kavrel
