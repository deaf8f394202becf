// The logging facade: records reach the installed sink, and nothing is formatted without one.

#include <gtest/gtest.h>

#include <vector>

#include "gpu/log.hpp"

namespace kavrel::log {
namespace {

// Carries a pointer to a counter that its formatter raises, so a test can tell whether a message
// was formatted at all.
struct Counted {
    int* formatted;
};

}  // namespace
}  // namespace kavrel::log

template <>
struct fmt::formatter<kavrel::log::Counted> : fmt::formatter<int> {
    auto format(const kavrel::log::Counted& counted, format_context& context) const {
        // The argument is const but the counter behind the pointer is not. The raised count is
        // also the text printed.
        return fmt::formatter<int>::format(++*counted.formatted, context);
    }
};

namespace kavrel::log {
namespace {

TEST(Log, RecordsReachTheSinkWithLevelTargetAndText) {
    std::vector<Record> records;
    {
        ScopedSink sink([&](const Record& record) { records.push_back(record); });
        error("painter", "lost {} of {}", 1, 2);
        warn("gpu", "{}", "100% {braces} kept");  // a message is never a format string
        trace("gpu.driver", "plain");
    }
    // The sink went with the block above, so this record must not bring the count to four.
    error("painter", "after the sink is gone");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, Level::error);
    EXPECT_EQ(records[0].target, "painter");
    EXPECT_EQ(records[0].message, "lost 1 of 2");
    EXPECT_EQ(records[1].message, "100% {braces} kept");
    EXPECT_EQ(records[2].level, Level::trace);
    EXPECT_EQ(level_name(Level::warn), "warn");
}

TEST(Log, ScopedSinksNestAndNothingIsFormattedWithoutOne) {
    int outer = 0, inner = 0;
    int formatted = 0;
    info("x", "{}", Counted{&formatted});
    EXPECT_EQ(formatted, 0);
    EXPECT_FALSE(has_sink());
    {
        ScopedSink first([&](const Record&) { ++outer; });
        {
            ScopedSink second([&](const Record&) { ++inner; });
            // Only the innermost sink gets the record: inner becomes 1 and outer stays 0. When the
            // inner block ends the first sink is back in place and takes the next record.
            debug("x", "{}", Counted{&formatted});
        }
        debug("x", "one");
    }
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
    EXPECT_FALSE(has_sink());
}

}  // namespace
}  // namespace kavrel::log
