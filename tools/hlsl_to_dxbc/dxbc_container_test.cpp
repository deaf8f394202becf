// Containers as Microsoft's compiler writes them, judged by vkd3d-shader's own reading and
// writing of containers; and the containers that the build compiled, named on the command line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxbc_container.hpp"
#include "hlsl_compiler.hpp"
#include "vkd3d_shader.h"

namespace kavrel::hlsl {
namespace {

// Holds the paths in a function-local static, returned by reference so that main can fill the same
// vector that the BuiltContainers test reads.
std::vector<std::string>& built_containers() {
    static std::vector<std::string> paths;
    return paths;
}

// Copies the bytes, so the result stays valid after the source buffer is freed, as vkd3d_container
// relies on.
std::vector<std::byte> to_bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::byte*>(data);
    return {bytes, bytes + size};
}

// A container of one chunk as vkd3d-shader writes it, checksum included.
std::vector<std::byte> vkd3d_container(const char* name, const std::vector<std::byte>& chunk_data) {
    vkd3d_shader_dxbc_section_desc section{};
    // Copies four characters in memory order, with no terminator, so `name` must have at least
    // four.
    std::memcpy(&section.tag, name, 4);
    section.data = {chunk_data.data(), chunk_data.size()};
    vkd3d_shader_code code{};
    char* messages = nullptr;
    EXPECT_GE(vkd3d_shader_serialize_dxbc(1, &section, &code, &messages), 0);
    vkd3d_shader_free_messages(messages);
    // The copy has to come before the library's buffer is freed on the next line.
    std::vector<std::byte> container = to_bytes(code.code, code.size);
    vkd3d_shader_free_shader_code(&code);
    return container;
}

// Whether vkd3d-shader reads the container, checking its checksum.
bool vkd3d_reads(const std::vector<std::byte>& container) {
    const vkd3d_shader_code code{container.data(), container.size()};
    vkd3d_shader_dxbc_desc desc{};
    char* messages = nullptr;
    // Flags of 0 keep the library's checksum check on, so a wrong checksum makes this negative.
    // `desc` holds something to free only after a successful parse.
    const bool read = vkd3d_shader_parse_dxbc(&code, 0, &desc, &messages) >= 0;
    vkd3d_shader_free_messages(messages);
    if (read) vkd3d_shader_free_dxbc(&desc);
    return read;
}

std::vector<std::string> chunk_names(const std::vector<std::byte>& container) {
    const DxbcLayout layout = read_dxbc_layout(container);
    // An EXPECT, because the fatal ASSERT macros need a function that returns void; on a malformed
    // container the caller goes on with whatever chunks were read.
    EXPECT_EQ(layout.error, "");
    std::vector<std::string> names;
    for (const DxbcChunk& chunk : layout.chunks) names.push_back(chunk.name);
    return names;
}

bool has_chunk(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The variant's last block takes the message's size first, and a block of its own when the rest
// leaves no room for it: every length of the last block, in both ways.
TEST(DxbcChecksum, EqualsTheChecksumVkd3dWrites) {
    // These 161 sizes span more than two of MD5's 64-byte blocks, so the point where the message
    // size no longer fits is crossed more than once.
    for (std::size_t size = 0; size <= 160; ++size) {
        SCOPED_TRACE("chunk of " + std::to_string(size) + " bytes");
        std::vector<std::byte> data(size);
        // Since 7 is odd, the values repeat only after 256 bytes, so no two bytes of a chunk are
        // equal and a skipped or swapped one changes the input. For size 10, byte 3 is 3 * 7 + 10
        // = 31.
        for (std::size_t i = 0; i < size; ++i) data[i] = std::byte((i * 7 + size) & 0xff);
        const std::vector<std::byte> container = vkd3d_container("TEST", data);
        // The left side is computed by the code under test, the right side was stored by
        // vkd3d-shader, so the two come from separate implementations.
        EXPECT_EQ(dxbc_checksum(container), stored_dxbc_checksum(container));
    }
}

TEST(CompileHlsl, WritesTheCodeChunkAsShexWithAChecksumVkd3dAccepts) {
    const struct {
        const char* source;
        const char* entry_point;
        const char* profile;
    } cases[] = {
        {"float4 main(float2 p : LOC0) : SV_Position { return float4(p, 0.0, 1.0); }", "main",
         "vs_5_0"},
        {"Texture2D t : register(t0);\n"
         "float4 main(float4 p : SV_Position) : SV_Target0 { return t.Load(int3(p.xy, 0)); }",
         "main", "ps_5_0"},
    };
    for (const auto& shader : cases) {
        SCOPED_TRACE(shader.profile);
        const CompiledShader compiled =
            compile_hlsl(shader.source, "test.hlsl", shader.entry_point, shader.profile);
        // Fatal, since a failed compile leaves an empty container and the checks below would only
        // add noise.
        ASSERT_EQ(compiled.error, "");
        const std::vector<std::string> names = chunk_names(compiled.container);
        EXPECT_TRUE(has_chunk(names, "SHEX"));
        EXPECT_FALSE(has_chunk(names, "SHDR"));
        // The checksum covers the chunk's name, so this passes only if it was computed after the
        // rename to SHEX.
        EXPECT_TRUE(vkd3d_reads(compiled.container));
    }
}

// Covers the ways a compile can fail: text that does not parse, a float4 cut to float2, which only
// draws a warning, and valid source that lacks the requested entry point. Each must give an error
// text and no container.
TEST(CompileHlsl, FailsOnErrorsAndWarnings) {
    const struct {
        const char* what;
        const char* source;
        const char* entry_point;
    } cases[] = {
        {"syntax error", "float4 main() : SV_Position { return float4(0.0, 0.0) }", "main"},
        {"implicit truncation", "float2 main(float4 p : LOC0) : SV_Position { return p; }", "main"},
        {"no such entry point", "float4 main() : SV_Position { return 0.0; }", "vs_main"},
    };
    for (const auto& shader : cases) {
        SCOPED_TRACE(shader.what);
        const CompiledShader compiled =
            compile_hlsl(shader.source, "test.hlsl", shader.entry_point, "vs_5_0");
        EXPECT_NE(compiled.error, "");
        EXPECT_TRUE(compiled.container.empty());
    }
}

TEST(WriteAsMicrosoftCompiler, LeavesMalformedContainersAsTheyAre) {
    // Well formed but for the change that each case makes.
    const std::vector<std::byte> valid = vkd3d_container("SHDR", std::vector<std::byte>(12));
    // Overwrites `count` bytes in a copy of `valid`. The count is explicit because the
    // replacements contain zero bytes, where a string length would stop; at() throws if an offset
    // falls outside the container.
    auto changed = [&](std::size_t offset, const char* bytes, std::size_t count) {
        std::vector<std::byte> container = valid;
        for (std::size_t i = 0; i < count; ++i) container.at(offset + i) = std::byte(bytes[i]);
        return container;
    };
    // `valid` has a 32-byte header with the total size at offset 24, one chunk offset at 32, then
    // the chunk's name, its size and 12 data bytes. The chunk size therefore lies 12 + 4 = 16
    // bytes before the end. The value 0xff, 255, exceeds the whole container of 56 bytes. The last
    // case is well formed but has nothing to rename.
    const struct {
        const char* what;
        std::vector<std::byte> container;
    } cases[] = {
        {"shorter than a header", std::vector<std::byte>(valid.begin(), valid.begin() + 24)},
        {"another magic", changed(0, "DXBD", 4)},
        {"another size in the header", changed(24, "\x10\0\0\0", 4)},
        {"a chunk beyond the end", changed(32, "\xff\0\0\0", 4)},
        {"a chunk longer than the container", changed(valid.size() - 16, "\xff\0\0\0", 4)},
        {"no code chunk", vkd3d_container("TEST", std::vector<std::byte>(12))},
    };
    for (const auto& malformed : cases) {
        SCOPED_TRACE(malformed.what);
        // A working copy, because the function edits in place; comparing it with the original
        // shows that nothing was written before the container was rejected.
        std::vector<std::byte> container = malformed.container;
        EXPECT_NE(write_as_microsoft_compiler(container), "");
        EXPECT_EQ(container, malformed.container);
    }
}

TEST(BuiltContainers, HaveAShexChunkAndAValidChecksum) {
    // Skips instead of failing, so the other tests can run without any build output.
    if (built_containers().empty()) GTEST_SKIP() << "no containers named on the command line";
    for (const std::string& path : built_containers()) {
        SCOPED_TRACE(path);
        std::ifstream file(path, std::ios::binary);
        // A file that cannot be opened yields no bytes, so it shows up below as a missing SHEX
        // chunk.
        const std::vector<char> chars{std::istreambuf_iterator<char>(file), {}};
        const std::vector<std::byte> container = to_bytes(chars.data(), chars.size());
        const std::vector<std::string> names = chunk_names(container);
        EXPECT_TRUE(has_chunk(names, "SHEX"));
        EXPECT_FALSE(has_chunk(names, "SHDR"));
        EXPECT_TRUE(vkd3d_reads(container));
    }
}

}  // namespace
}  // namespace kavrel::hlsl

// InitGoogleTest goes first because it removes its own flags from argv; what remains after the
// program name is taken as container paths, which must be stored before the tests run.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) kavrel::hlsl::built_containers().push_back(argv[i]);
    return RUN_ALL_TESTS();
}
