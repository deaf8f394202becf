// The worker protocol on real threads, built with ThreadSanitizer: the progress cell, the result
// channel and the repaint requests are all that the two threads share.

#include "window/install_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "window/detached_thread.hpp"

namespace kavrel {
namespace {

constexpr int kEntries = 11;

// The install step's reports for a package of eleven entries: ((i + 1) ÷ 11) × 0.9, then 1.
std::vector<float> package_progress() {
    std::vector<float> values;
    for (int i = 0; i < kEntries; ++i) {
        values.push_back((static_cast<float>(i + 1) / static_cast<float>(kEntries)) * 0.9f);
    }
    values.push_back(1.0f);
    return values;
}

class ElevenEntries final : public WindowSteps {
  public:
    std::string default_install_folder() override { return {}; }
    std::string absolute_folder(std::string folder) override { return folder; }
    bool package_is_usable() override { return true; }
    StepResult run_install(const std::string& folder, bool,
                           const ProgressCallback& progress) override {
        seen_folder = folder;
        for (const float value : package_progress()) progress(value);
        return StepResult::failure("pacote de teste");
    }
    StepResult remove_own_installation(SelfDelete) override { return StepResult::success(); }
    void schedule_self_delete() override {}
    void launch_program(const std::string&) override {}
    void write_standard_error(std::string_view) override {}

    std::string seen_folder;
};

TEST(InstallWorker, ReportsEveryStoreWithARepaintThenSendsOneResult) {
    ElevenEntries steps;
    auto [sender, receiver] = make_result_channel();
    auto cell = std::make_shared<ProgressCell>();

    // What the cell held at each repaint request, on the worker thread.
    std::mutex mutex;
    std::vector<float> at_repaint;
    std::atomic<int> repaints{0};
    const ProgressCell* watched = cell.get();
    RequestRepaint repaint = [&, watched] {
        {
            std::lock_guard lock(mutex);
            at_repaint.push_back(watched->load());
        }
        repaints.fetch_add(1);
    };

    WorkerInput input{std::move(sender), "D:\\Apps\\Kavrel Plenara", cell, repaint, true};
    auto shared_input = std::make_shared<WorkerInput>(std::move(input));
    ASSERT_FALSE(spawn_detached_thread(
        [shared_input, &steps] { install_worker(std::move(*shared_input), steps); }));

    // The window's side: a lock-free read of the cell and a non-blocking poll on every "frame".
    std::vector<StepResult> results;
    float last = 0.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const float now = cell->load();
        EXPECT_GE(now, last);
        last = now;
        auto received = receiver.try_receive();
        if (received.status == ResultReceiver::Status::Received) results.push_back(*received.value);
        if (received.status == ResultReceiver::Status::Disconnected) break;
        std::this_thread::yield();
    }

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].message(), "pacote de teste");
    EXPECT_EQ(steps.seen_folder, "D:\\Apps\\Kavrel Plenara");
    EXPECT_EQ(cell->load(), 1.0f);
    EXPECT_EQ(cell.use_count(), 1) << "the worker released its reference";

    std::vector<float> expected = package_progress();
    expected.push_back(1.0f);  // the repaint after the result
    std::lock_guard lock(mutex);
    EXPECT_EQ(repaints.load(), kEntries + 2);
    EXPECT_EQ(at_repaint, expected);
}

TEST(InstallWorker, AResultForAGoneWindowIsDropped) {
    ElevenEntries steps;
    auto [sender, receiver] = make_result_channel();
    { ResultReceiver window_closed = std::move(receiver); }
    std::atomic<int> repaints{0};
    install_worker({std::move(sender), "D:\\x", std::make_shared<ProgressCell>(),
                    [&] { repaints.fetch_add(1); }, false},
                   steps);
    EXPECT_EQ(repaints.load(), kEntries + 2);
}

}  // namespace
}  // namespace kavrel
