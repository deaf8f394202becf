#pragma once
// DXBC containers as Microsoft's compiler writes them: the shader model 5 code chunk is named
// "SHEX", and the header's checksum (the container's variant of MD5) covers every byte after it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavrel::hlsl {

// The checksum's four words, as the header stores them (little-endian, in this order).
using DxbcChecksum = std::array<std::uint32_t, 4>;

// One chunk of a container: its four-character name and where its data lies.
struct DxbcChunk {
    std::string name;
    std::size_t data_offset = 0;
    std::size_t data_size = 0;
};

// The chunks of a container in order, or why it is malformed (then `error` is not empty).
struct DxbcLayout {
    std::vector<DxbcChunk> chunks;
    std::string error;
};

// Reads the header and the chunk table, checking that every chunk lies inside the container.
DxbcLayout read_dxbc_layout(std::span<const std::byte> container);

// The checksum of a well-formed container (at least its 20-byte header), from its bytes after
// the header's checksum field.
DxbcChecksum dxbc_checksum(std::span<const std::byte> container);

// The checksum stored in a container's header.
DxbcChecksum stored_dxbc_checksum(std::span<const std::byte> container);

// Renames the code chunk "SHDR" to "SHEX" and writes the checksum of the result into the header.
// Returns why the container was left as it is, or an empty text.
std::string write_as_microsoft_compiler(std::span<std::byte> container);

}  // namespace kavrel::hlsl
