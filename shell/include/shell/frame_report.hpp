#pragma once
// The frame benchmark report of the shell's programs (the demonstration's --bench N, its clear-only
// peer, the setup window's steady mode).
// Told of every presented frame, it prints two lines on standard output:
//   first-present T         T: the monotonic time of the first present, in nanoseconds
//   steady N WALL CPU       the wall and process CPU time (nanoseconds) of N frames presented
//                           back to back, after a warm-up
// and is done after them.

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kavrel::bench {

class FrameReport {
  public:
    // Inactive when `steady_frames` is 0.
    explicit FrameReport(int steady_frames) : steady_frames_(steady_frames) {}

    bool active() const { return steady_frames_ > 0; }
    bool done() const { return done_; }

    // Called once per frame, as soon after its present as the caller can.
    void frame_presented() {
        if (!active() || done_) return;
        ++presented_;
        if (presented_ == 1) {
            std::printf("first-present %lld\n", static_cast<long long>(now_ns()));
            std::fflush(stdout);
        }
        if (presented_ == warm_up_frames) {
            start_wall_ = now_ns();
            start_cpu_ = std::clock();
        }
        if (presented_ == warm_up_frames + steady_frames_) {
            // std::clock is the CPU time of all the process's threads, the driver's included.
            const auto cpu =
                static_cast<long long>(double(std::clock() - start_cpu_) * 1e9 / CLOCKS_PER_SEC);
            std::printf("steady %d %lld %lld\n", steady_frames_,
                        static_cast<long long>(now_ns() - start_wall_), cpu);
            std::fflush(stdout);
            done_ = true;
        }
    }

  private:
    static constexpr int warm_up_frames = 30;

    static std::chrono::nanoseconds::rep now_ns() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int steady_frames_;
    int presented_ = 0;
    bool done_ = false;
    std::chrono::nanoseconds::rep start_wall_ = 0;
    std::clock_t start_cpu_ = 0;
};

}  // namespace kavrel::bench
