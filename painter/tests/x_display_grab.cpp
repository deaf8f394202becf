/*
 * Takes a picture of the X root window from a Windows program running under Wine and decodes it to
 * 8-bit RGBA. The grab has a shell run xwd into a temporary file, polls until that file appears,
 * reads and deletes it, then hands the bytes to the parser. The parser works on memory alone, so
 * it can also be used without Wine or a display. Failures come back as a string in the variant's
 * second alternative.
 */
#include "x_display_grab.hpp"

#include <windows.h>

#include <array>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace kavrel::painter::testing {
namespace {

using UnixFileName = char*(__cdecl*)(const wchar_t*);

// Wine's own kernel32 exports this function and Windows' does not, so a null result doubles as the
// test for not running under Wine.
UnixFileName wine_unix_file_name() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (!kernel32) return nullptr;
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
}

// The index counts 32-bit words, not bytes, and nothing is checked here: the caller must ensure
// that index * 4 + 4 bytes exist.
std::uint32_t big_endian_word(std::span<const std::byte> file, std::size_t index) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | std::to_integer<std::uint32_t>(file[index * 4 + i]);
    }
    return value;
}

// Mask 0x00FF00 on pixel 0x123456 leaves 0x3400, shifted down by 8 to 0x34. The mask must not be
// zero, since the shift would then be 32; parse_xwd rejects such masks first.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    return static_cast<std::uint8_t>((pixel & mask) >> std::countr_zero(mask));
}

}  // namespace

std::variant<RootGrab, std::string> parse_xwd(std::span<const std::byte> file) {
    constexpr std::size_t header_words = 25;
    // These 100 bytes cover each enumerator below, the last being word 19, so the header reads
    // need no further checks.
    if (file.size() < header_words * 4) return std::string("shorter than an xwd header");
    // The order is the file layout: each enumerator's value is its word index, so unused ones must
    // stay as placeholders. For example, bytes_per_line is 12, read from byte 48.
    enum : std::size_t {
        header_size,
        file_version,
        pixmap_format,
        pixmap_depth,
        pixmap_width,
        pixmap_height,
        xoffset,
        byte_order,
        bitmap_unit,
        bitmap_bit_order,
        bitmap_pad,
        bits_per_pixel,
        bytes_per_line,
        visual_class,
        red_mask,
        green_mask,
        blue_mask,
        bits_per_rgb,
        colormap_entries,
        ncolors
    };
    const auto word = [&](std::size_t index) { return big_endian_word(file, index); };
    constexpr std::uint32_t z_pixmap = 2, true_color = 4, direct_color = 5;
    if (word(file_version) != 7) return std::string("not an xwd file of version 7");
    const std::uint32_t visual = word(visual_class);
    if (word(pixmap_format) != z_pixmap || (visual != true_color && visual != direct_color)) {
        return "not a TrueColor or DirectColor ZPixmap (format " +
               std::to_string(word(pixmap_format)) + ", visual class " + std::to_string(visual) +
               ")";
    }
    const std::uint32_t bits = word(bits_per_pixel);
    if (bits != 24 && bits != 32) return "unexpected " + std::to_string(bits) + " bits a pixel";
    const std::uint32_t masks[3] = {word(red_mask), word(green_mask), word(blue_mask)};
    if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) return std::string("empty colour mask");

    const std::size_t width = word(pixmap_width), height = word(pixmap_height);
    const std::size_t row_bytes = word(bytes_per_line), pixel_bytes = bits / 8;
    const std::size_t colors = word(ncolors);
    // The header size comes from the file because the window name follows the fixed fields; the
    // colormap starts after it, at 12 bytes an entry. With a header of 107 bytes and 256 entries,
    // pixels start at 107 + 3072 = 3179.
    const std::size_t colormap = word(header_size);
    const std::size_t data = colormap + colors * 12;
    // Rows may be padded but not short: 101 pixels of 3 bytes need 303, and a stride of 304
    // passes. The second test also keeps the colormap reads within the file.
    if (row_bytes < width * pixel_bytes || data + row_bytes * height > file.size()) {
        return std::string("truncated pixel data");
    }
    const bool lsb_first = word(byte_order) == 0;
    // DirectColor looks each channel up in its own column of the colormap; TrueColor shows the
    // values themselves.
    std::array<std::array<std::uint8_t, 256>, 3> lookup{};
    // Starting from the identity lets the pixel loop use one path for both visuals.
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v) lookup[c][v] = static_cast<std::uint8_t>(v);
    }
    if (visual == direct_color) {
        for (std::size_t i = 0; i < colors; ++i) {
            const std::byte* entry = file.data() + colormap + i * 12;
            const auto byte = [&](std::size_t at) {
                return std::to_integer<std::uint32_t>(entry[at]);
            };
            const std::uint32_t pixel = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint32_t index = (pixel & masks[c]) >> std::countr_zero(masks[c]);
                // Each colour is 16 bits, high byte first, so offsets 4, 6 and 8 give the top 8
                // bits of red, green and blue.
                if (index < 256) lookup[c][index] = static_cast<std::uint8_t>(byte(4 + c * 2));
            }
        }
    }
    RootGrab grab{{width, height, std::vector<Color32>(width * height)}};
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::byte* texel = file.data() + data + y * row_bytes + x * pixel_bytes;
            std::uint32_t pixel = 0;
            for (std::size_t i = 0; i < pixel_bytes; ++i) {
                // Bytes 11 22 33 44 (hex) become 0x44332211 when the least significant comes
                // first, otherwise 0x11223344.
                const std::size_t shift = lsb_first ? i * 8 : (pixel_bytes - 1 - i) * 8;
                pixel |= std::to_integer<std::uint32_t>(texel[i]) << shift;
            }
            grab.image.pixels[y * width + x] = {lookup[0][channel(pixel, masks[0])],
                                                lookup[1][channel(pixel, masks[1])],
                                                lookup[2][channel(pixel, masks[2])], 255};
        }
    }
    return grab;
}

bool can_grab_x_display() { return wine_unix_file_name() != nullptr; }

std::variant<RootGrab, std::string> grab_x_root() {
    const UnixFileName unix_file_name = wine_unix_file_name();
    if (!unix_file_name) return std::string("not running under Wine");
    // On the Unix side's /tmp, not on C:, where end-to-end tests watch for every file written.
    const std::filesystem::path path =
        std::filesystem::path(L"Z:\\tmp") /
        ("kavrel-root-grab-" + std::to_string(GetCurrentProcessId()) + ".xwd");
    std::error_code ignored;
    // A leftover file of the same name would end the wait below at once and be parsed as the new
    // grab.
    std::filesystem::remove(path, ignored);
    char* unix_path = unix_file_name(path.wstring().c_str());
    if (!unix_path) return std::string("no Unix name for the grab file");
    const std::string target(unix_path);
    // The returned string lives on the process heap and is the caller's to free, hence the copy
    // just before.
    HeapFree(GetProcessHeap(), 0, unix_path);

    // Wine starts Unix programs but cannot wait for them: the file appears by a rename once
    // xwd has written all of it.
    const std::wstring file(target.begin(), target.end());
    // Not const, because CreateProcessW requires a writable command line buffer.
    std::wstring command = L"Z:\\bin\\sh -c \"/usr/bin/xwd -root -silent -out '" + file +
                           L".part' && /bin/mv '" + file + L".part' '" + file + L"'\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return "cannot start xwd: error " + std::to_string(GetLastError());
    }
    // Closing the handles does not stop the process; it only drops references that are not needed
    // here.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A failed existence check counts as not there yet, so errors also end in the 20-second
    // timeout.
    while (!std::filesystem::exists(path, ignored)) {
        if (std::chrono::steady_clock::now() > deadline) return std::string("xwd wrote no file");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    // Closed before removal because Windows can refuse to delete a file that is still open.
    in.close();
    std::filesystem::remove(path, ignored);
    return parse_xwd(std::as_bytes(std::span(bytes)));
}

}  // namespace kavrel::painter::testing
