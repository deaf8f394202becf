/*
 * Turns HLSL text into a container by chaining two vkd3d-shader structures, compiling, and copying
 * the library's output into a vector the caller owns. That copy then goes through
 * write_as_microsoft_compiler, whose failure text becomes the result's error. Every failure
 * returns an error text with an empty container.
 */
#include "hlsl_compiler.hpp"

#include <memory>

#include "dxbc_container.hpp"
#include "vkd3d_shader.h"

namespace kavrel::hlsl {
namespace {

// Frees the buffer the structure points to, not the structure itself, which is a local of
// compile_hlsl.
struct CodeRelease {
    void operator()(vkd3d_shader_code* code) const { vkd3d_shader_free_shader_code(code); }
};
struct MessagesRelease {
    void operator()(char* messages) const { vkd3d_shader_free_messages(messages); }
};

}  // namespace

CompiledShader compile_hlsl(std::string_view source, const std::string& source_name,
                            const std::string& entry_point, const std::string& profile) {
    vkd3d_shader_hlsl_source_info hlsl_info{};
    hlsl_info.type = VKD3D_SHADER_STRUCTURE_TYPE_HLSL_SOURCE_INFO;
    hlsl_info.entry_point = entry_point.c_str();
    hlsl_info.profile = profile.c_str();

    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    // The chained structure and the strings behind its pointers must outlive the compile call.
    info.next = &hlsl_info;
    info.source = {source.data(), source.size()};
    info.source_type = VKD3D_SHADER_SOURCE_HLSL;
    info.target_type = VKD3D_SHADER_TARGET_DXBC_TPF;
    // Warnings must reach the messages, because any text there fails the compile below.
    info.log_level = VKD3D_SHADER_LOG_WARNING;
    info.source_name = source_name.c_str();

    vkd3d_shader_code code{};
    char* raw_messages = nullptr;
    const int result = vkd3d_shader_compile(&info, &code, &raw_messages);
    const std::unique_ptr<char, MessagesRelease> messages(raw_messages);
    // Null after a failure, so the deleter runs only for code that was produced.
    const std::unique_ptr<vkd3d_shader_code, CodeRelease> owned_code(result >= 0 ? &code : nullptr);

    CompiledShader compiled;
    if (result < 0 || (messages && *messages)) {
        compiled.error =
            messages && *messages ? messages.get() : "vkd3d-shader error " + std::to_string(result);
        return compiled;
    }
    const auto* bytes = static_cast<const std::byte*>(code.code);
    compiled.container.assign(bytes, bytes + code.size);
    compiled.error = write_as_microsoft_compiler(compiled.container);
    // Keeps a container that could not be rewritten from reaching the caller beside its error.
    if (!compiled.error.empty()) compiled.container.clear();
    return compiled;
}

}  // namespace kavrel::hlsl
