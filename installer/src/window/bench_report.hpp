#pragma once
// The setup window's opt-in benchmark report, asked for with the environment variable
// KAVREL_SETUP_BENCH (read in window mode only). It prints lines on standard output, each with
// the monotonic time in nanoseconds (std::chrono::steady_clock), as shell/demo/frame_report.hpp:
//   first-present T    after the first frame's paint call (its present)
//   installing T       after the layout of the frame that started the install     ("install")
//   installed T        after the paint call of the first "installed" frame        ("install")
// With "steady" the window repaints without pause and prints the lines of
// shell/frame_report.hpp instead (first-present, then the steady frames' wall and CPU time).
// Its owner closes the window once the last line is out: "start" after the first present,
// "install" after the installed screen, "steady" after the steady frames.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "screen.hpp"
#include "shell/frame_report.hpp"

namespace kavrel {

class BenchReport {
  public:
    enum class Mode { off, start, install, steady };
    static constexpr int steady_frames = 300;

    static Mode mode_from_environment() {
        const char* value = std::getenv("KAVREL_SETUP_BENCH");
        if (value == nullptr) return Mode::off;
        if (std::strcmp(value, "start") == 0) return Mode::start;
        if (std::strcmp(value, "install") == 0) return Mode::install;
        if (std::strcmp(value, "steady") == 0) return Mode::steady;
        return Mode::off;
    }

    explicit BenchReport(Mode mode)
        : mode_(mode), frames_(mode == Mode::steady ? steady_frames : 0) {}

    // True while the report wants the next frame at once.
    bool wants_next_frame() const { return frames_.active() && !frames_.done(); }

    // Before each frame's layout, with the screen the frame shows.
    void laying_out(const Screen& screen) {
        installed_laid_out_ = std::holds_alternative<Installed>(screen);
    }

    // After each frame's layout, with the screen it ends on.
    void laid_out(const Screen& screen) {
        if (mode_ == Mode::install && !installing_ && std::holds_alternative<Installing>(screen)) {
            installing_ = true;
            print("installing");
        }
    }

    // After each frame's paint call; true when the report has just printed its last line.
    bool painted() {
        if (mode_ == Mode::off || done_) return false;
        if (mode_ == Mode::steady) {
            frames_.frame_presented();
            done_ = frames_.done();
            return done_;
        }
        if (!presented_) {
            presented_ = true;
            print("first-present");
            done_ = mode_ == Mode::start;
        }
        if (mode_ == Mode::install && installed_laid_out_) {
            print("installed");
            done_ = true;
        }
        return done_;
    }

  private:
    static void print(const char* what) {
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
        std::printf("%s %lld\n", what, static_cast<long long>(now));
        std::fflush(stdout);
    }

    Mode mode_;
    bench::FrameReport frames_;
    bool presented_ = false;
    bool installing_ = false;
    bool installed_laid_out_ = false;
    bool done_ = false;
};

}  // namespace kavrel
