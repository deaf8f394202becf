// The process environment on POSIX: bytes, of which only well-formed UTF-8 counts.

#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/environment.hpp"

namespace kavrel::gpu {
namespace {

void set_variable(const char* name, const char* value) {
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

TEST(ProcessEnvironment, CountsInvalidUtf8AsAbsent) {
    set_variable("GPU_TEST_VALUE", "vulkan");
    EXPECT_EQ(process_environment("GPU_TEST_VALUE"), "vulkan");
    set_variable("GPU_TEST_VALUE",
                 "vulk\xff"
                 "an");
    EXPECT_EQ(process_environment("GPU_TEST_VALUE"), std::nullopt);
    set_variable("GPU_TEST_VALUE", nullptr);
    EXPECT_EQ(process_environment("GPU_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace kavrel::gpu
