// The process environment on Windows: read as UTF-16, so non-ASCII values arrive whole and a
// value that is not valid UTF-16 counts as absent.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "gpu/environment.hpp"

namespace kavrel::gpu {
namespace {

TEST(ProcessEnvironment, ReadsTheWideEnvironment) {
    const wchar_t* name = L"GPU_TEST_VALUE";
    const struct {
        const char* what;
        const wchar_t* value;  // null: unset
        std::optional<std::string> expected;
    } cases[] = {
        {"ASCII", L"vulkan", "vulkan"},
        {"outside the ANSI code page", L"C:\\\u00c9t\u00e9\\\u03a9\u2192\U0001F600",
         "C:\\\xc3\x89t\xc3\xa9\\\xce\xa9\xe2\x86\x92\xf0\x9f\x98\x80"},
        {"unpaired high surrogate",
         L"vulk\xd800"
         L"an",
         std::nullopt},
        {"unpaired low surrogate", L"\xdc00", std::nullopt},
        {"empty", L"", ""},
        {"unset", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetEnvironmentVariableW(name, c.value)) << c.what;
        EXPECT_EQ(process_environment("GPU_TEST_VALUE"), c.expected) << c.what;
    }
    // Longer than a first guess at the size.
    const std::wstring wide(1000, L'\u00e9');
    ASSERT_TRUE(SetEnvironmentVariableW(name, wide.c_str()));
    const auto value = process_environment("GPU_TEST_VALUE");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), 2000u);
    SetEnvironmentVariableW(name, nullptr);
}

}  // namespace
}  // namespace kavrel::gpu
