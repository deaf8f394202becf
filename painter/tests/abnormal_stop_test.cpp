/*
 * Runs stop_abnormally in a child process, because it ends the process it is called in, and checks
 * the exit status and that the message reaches the installed writer with "painter: " in front.
 */
#include "abnormal_stop.hpp"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "painter/abnormal_stop.hpp"

namespace kavrel::painter {
namespace {

void write_marked(std::string_view text) {
    // The mark proves that the text came through this writer.
    const std::string line = "program's writer: " + std::string(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

TEST(AbnormalStopDeathTest, WritesThroughTheProgramsWriterAndEndsWithStatus101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            set_stop_message_writer(write_marked);
            stop_abnormally("Tried to update user texture.");
        },
        ::testing::ExitedWithCode(101),
        "program's writer: painter: Tried to update user texture\\.");
}

}  // namespace
}  // namespace kavrel::painter
