// Reads the built setup program's resources back through the Win32 resource API.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>


namespace {

// Path of the program under test, set by wmain before the tests run. Without an argument it stays
// empty, no file can be read, and the size checks stop the first two tests.
std::wstring g_program;

// Looks up one text in a version block that GetFileVersionInfoW has filled. The length reported
// for a string counts its terminating zero, so one is taken off; the check for 0 keeps the
// unsigned subtraction from wrapping to a huge size. An absent name gives an empty string.
std::wstring version_string(const std::vector<char>& block, const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    // The eight hex digits are language 0000 and code page 04B0, which is 1200: the same pair the
    // Translation check expects.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004B0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return L"";
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(Resources, IsAPe32PlusExecutable) {
    std::ifstream file(g_program.c_str(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    // An unreadable file leaves the vector empty, so the test must stop here before offset 0x3C is
    // read.
    ASSERT_GT(bytes.size(), 0x200u);
    const auto pe = *reinterpret_cast<const std::uint32_t*>(&bytes[0x3C]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[pe]), 4), std::string("PE\0\0", 4));
    // 24 skips the 4-byte signature and the 20-byte COFF header, so this reads the magic number
    // that opens the optional header.
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(&bytes[pe + 24]), 0x20B);  // PE32+
}

TEST(Resources, RunsInTheGuiSubsystem) {
    // No console window opens beside the setup window.
    std::ifstream file(g_program.c_str(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(bytes.size(), 0x200u);
    const auto pe = *reinterpret_cast<const std::uint32_t*>(&bytes[0x3C]);
    const std::size_t subsystem = pe + 24 + 68;  // in the PE32+ optional header
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(&bytes[subsystem]), IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(Resources, ManifestVersionAndIcon) {
    // Mapped as data, so none of the program's code runs while its resources are read.
    HMODULE module = LoadLibraryExW(g_program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);

    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    // The resource's text has no guaranteed terminating zero, so its length has to come from
    // SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);

    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* header = static_cast<const unsigned char*>(LockResource(LoadResource(module, group)));
    // The count is stored low byte first: bytes 7 and 0 give 7.
    const unsigned count = header[4] | (header[5] << 8);
    ASSERT_EQ(count, 7u);
    std::vector<unsigned> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char* entry = header + 6 + 14 * i;  // GRPICONDIRENTRY
        // A side is held in one byte, where 256 does not fit and is written as 0.
        sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
        EXPECT_EQ(entry[0], entry[1]);                  // square
        EXPECT_EQ(entry[6] | (entry[7] << 8), 32);      // bits per pixel
    }
    EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 128, 256}));
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(g_program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(g_program.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG takes the low word first, so 6 with 0 above it is version 0.6, and the 0 with 3
    // above it in the next check is 3.0: together 0.6.3.0.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(6, 0));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, 3));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(6, 0));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, 3));
    EXPECT_EQ(version_string(block, L"ProductName"), L"Kavrel Plenara");
    EXPECT_EQ(version_string(block, L"FileDescription"), L"Instalador do Kavrel Plenara");
    EXPECT_EQ(version_string(block, L"CompanyName"), L"Ostrel Software");
    EXPECT_EQ(version_string(block, L"FileVersion"), L"0.6.3");
    EXPECT_EQ(version_string(block, L"ProductVersion"), L"0.6.3");
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    EXPECT_EQ(translation[0], 0);
    EXPECT_EQ(translation[1], 1200);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // GoogleTest goes first because it removes its own flags from argv; what is then left at index
    // 1 is the program's path.
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_program = argv[1];
    return RUN_ALL_TESTS();
}
