/*
 * Checks that a schedule keeps one due time, the earliest asked for, and calls its wake function
 * when a request brings that time forward.
 */
#include "repaint_schedule.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kavrel::shell {
namespace {

using namespace std::chrono_literals;
using Clock = RepaintSchedule::Clock;

TEST(RepaintSchedule, TheEarliestRequestWinsAndIsConsumedOnce) {
    int wakes = 0;
    RepaintSchedule schedule([&] { ++wakes; });
    EXPECT_FALSE(schedule.next_due());
    // Taken before the request, so the due time cannot fall below this plus 10 s.
    const auto before = Clock::now();
    schedule.request(10s);
    schedule.request(1h);  // later than the pending one: no wake, no change
    EXPECT_EQ(wakes, 1);
    ASSERT_TRUE(schedule.next_due());
    EXPECT_GE(*schedule.next_due(), before + 10s);
    EXPECT_LT(*schedule.next_due(), before + 1h);
    EXPECT_FALSE(schedule.take_due(Clock::now()));

    schedule.request();
    // Due at once is earlier than the pending 10 s, so the loop wakes again.
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(schedule.take_due(Clock::now()));
    EXPECT_FALSE(schedule.take_due(Clock::now()));
    EXPECT_FALSE(schedule.next_due());
}

TEST(RepaintSchedule, RequestsFromOtherThreadsWakeTheLoop) {
    std::atomic<int> wakes = 0;
    RepaintSchedule schedule([&] { ++wakes; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&] { schedule.request(); });
    for (auto& t : threads) t.join();
    // Requests that find an earlier one pending need not wake, so the count may be below four.
    EXPECT_GE(wakes.load(), 1);
    EXPECT_TRUE(schedule.take_due(Clock::now()));
}

}  // namespace
}  // namespace kavrel::shell
