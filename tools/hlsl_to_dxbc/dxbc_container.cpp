/*
 * Reads the chunk table of a DXBC container, computes the container's checksum, and renames its
 * SHDR chunk to SHEX in place. The rename depends on order: the layout is validated first, then
 * the name is overwritten, and only then is the checksum computed and stored, because it covers
 * the name. Numbers are read and written byte by byte as little-endian, whatever the host's byte
 * order or the alignment. Those helpers check no bounds, so their callers must know that four
 * bytes are there.
 */
#include "dxbc_container.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavrel::hlsl {
namespace {

// Magic, checksum, version, total size, chunk count; then one offset per chunk.
constexpr std::size_t header_size = 32;
constexpr std::size_t checksum_offset = 4;
// The magic's 4 bytes and the checksum's 16 are left out, so storing the checksum does not change
// its own input.
constexpr std::size_t checksummed_from = 20;
// A four-byte name and a four-byte data size stand before each chunk's data.
constexpr std::size_t chunk_header_size = 8;

std::uint32_t read_u32(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::to_integer<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

void write_u32(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value) {
    // The conversion to a byte keeps the low eight bits of each shift: 0x0102 is written as 02 01
    // 00 00.
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = std::byte(value >> (8 * i));
}

// MD5's sine table and rotations (RFC 1321).
constexpr std::array<std::uint32_t, 64> md5_constants = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr std::array<int, 16> md5_rotations = {7, 12, 17, 22, 5, 9,  14, 20,
                                               4, 11, 16, 23, 6, 10, 15, 21};

// Mixes one block into the running state. This is MD5's usual step; what differs from MD5 is the
// last block that dxbc_checksum() builds.
void md5_block(DxbcChecksum& state, std::span<const std::byte, 64> block) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (std::uint32_t i = 0; i < 64; ++i) {
        std::uint32_t f = 0, word = 0;
        // Four rounds of sixteen steps, each with its own mixing function and word order: step 17
        // is in round 1 and reads word (5 * 17 + 1) % 16 = 6.
        switch (i / 16) {
            case 0:
                f = (b & c) | (~b & d), word = i;
                break;
            case 1:
                f = (d & b) | (~d & c), word = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d, word = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d), word = (7 * i) % 16;
                break;
        }
        f += a + md5_constants[i] + read_u32(block, word * 4);
        a = d;
        d = c;
        c = b;
        // Each round cycles through its own four rotations: step 17 takes entry 1 * 4 + 1 = 5, a
        // rotation by 9. The old b must already be in c, since it changes here.
        b += std::rotl(f, md5_rotations[(i / 16) * 4 + i % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

// On failure `error` is set, and `chunks` may still hold the entries read before it, so test
// `error` first.
DxbcLayout read_dxbc_layout(std::span<const std::byte> container) {
    DxbcLayout layout;
    if (container.size() < header_size || std::memcmp(container.data(), "DXBC", 4) != 0) {
        layout.error = "not a DXBC container";
        return layout;
    }
    if (read_u32(container, 24) != container.size()) {
        layout.error = "the header's size is not the container's";
        return layout;
    }
    const std::size_t count = read_u32(container, 28);
    // Dividing the room left avoids an overflow in count * 4: a 44-byte container has 12 bytes
    // after the header, so at most 3 chunks.
    if (count > (container.size() - header_size) / 4) {
        layout.error = "the chunk table runs past the end";
        return layout;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = read_u32(container, header_size + 4 * i);
        // The offset is tested first, so that the size can be read and the second subtraction
        // cannot wrap. In 100 bytes, offset 92 passes, but only with a data size of 0.
        if (offset > container.size() - chunk_header_size ||
            read_u32(container, offset + 4) > container.size() - offset - chunk_header_size) {
            layout.error = "a chunk runs past the end";
            return layout;
        }
        layout.chunks.push_back({std::string(reinterpret_cast<const char*>(&container[offset]), 4),
                                 offset + chunk_header_size, read_u32(container, offset + 4)});
    }
    return layout;
}

// MD5 over the bytes after the checksum field, except for the last block: the message's size in
// bits comes first in it (and in a block of its own when the rest leaves no room), and its last
// word is that size divided by four, or one.
DxbcChecksum dxbc_checksum(std::span<const std::byte> container) {
    // The container must have at least 20 bytes; this is not checked here.
    const std::span<const std::byte> data = container.subspan(checksummed_from);
    DxbcChecksum state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const std::size_t whole = data.size() / 64 * 64;
    for (std::size_t offset = 0; offset < whole; offset += 64)
        md5_block(state, data.subspan(offset).first<64>());
    const std::span<const std::byte> rest = data.subspan(whole);
    const auto bits = static_cast<std::uint32_t>(data.size() * 8);
    std::array<std::byte, 64> block{};
    // The other branch needs 4 bytes for the size, the rest, 1 marker byte and 4 for the last
    // word: 4 + 55 + 1 + 4 = 64, so 55 bytes are the most that fit.
    if (rest.size() >= 56) {
        std::copy(rest.begin(), rest.end(), block.begin());
        block[rest.size()] = std::byte{0x80};
        md5_block(state, block);
        block = {};
        write_u32(block, 0, bits);
    } else {
        write_u32(block, 0, bits);
        std::copy(rest.begin(), rest.end(), block.begin() + 4);
        block[4 + rest.size()] = std::byte{0x80};
    }
    // The bit count is a multiple of 8, so the shifted value is even and the OR adds one: 100
    // bytes are 800 bits, which gives 201.
    write_u32(block, 60, (bits >> 2) | 1);
    md5_block(state, block);
    return state;
}

DxbcChecksum stored_dxbc_checksum(std::span<const std::byte> container) {
    DxbcChecksum stored;
    for (std::size_t i = 0; i < 4; ++i) stored[i] = read_u32(container, checksum_offset + 4 * i);
    return stored;
}

// Returns an error text, or an empty string on success; on an error the container is left
// unchanged.
std::string write_as_microsoft_compiler(std::span<std::byte> container) {
    const DxbcLayout layout = read_dxbc_layout(container);
    if (!layout.error.empty()) return layout.error;
    const auto code = std::find_if(layout.chunks.begin(), layout.chunks.end(),
                                   [](const DxbcChunk& chunk) { return chunk.name == "SHDR"; });
    if (code == layout.chunks.end()) return "the container has no SHDR chunk";
    // `data_offset` is past the chunk's header, so stepping back 8 bytes reaches the name. Both
    // names have four letters, so no size or offset moves.
    std::memcpy(&container[code->data_offset - chunk_header_size], "SHEX", 4);
    const DxbcChecksum checksum = dxbc_checksum(container);
    for (std::size_t i = 0; i < 4; ++i) write_u32(container, checksum_offset + 4 * i, checksum[i]);
    return {};
}

}  // namespace kavrel::hlsl
