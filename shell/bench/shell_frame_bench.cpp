// Times the shell's demonstration against a bare GLFW window that only clears its swapchain
// frames (clear_window.cpp), both on lavapipe: from process start to the first presented frame,
// and the steady frame when repainting without pause. Several rounds, alternating, medians;
// prints the raw figures and the ratios. Not a pass/fail test. Build without sanitizers and run
// under a private Xvfb:
//   cmake -S . -B build/host-release -G Ninja -DCMAKE_BUILD_TYPE=Release
//         -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
//   cmake --build build/host-release -j 8 --target shell_frame_bench
//   scripts/xvfb-session build/host-release/shell/bench/shell_frame_bench [rounds]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int steady_frames = 300;
constexpr const char* lavapipe_icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

struct Run {
    double first_present_ms = 0;
    double wall_ms_per_frame = 0;
    double cpu_ms_per_frame = 0;
};

long long monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `program --bench N` and reads its report; nothing when it fails or reports no frames.
std::optional<Run> run_once(const std::string& program) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string frames = std::to_string(steady_frames);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--bench"),
                               const_cast<char*>(frames.c_str()), nullptr};
    pid_t pid = 0;
    const long long spawned = monotonic_ns();
    const int spawn_error =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawn_error != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    std::optional<long long> first_present;
    std::optional<Run> run;
    std::istringstream lines(text);
    for (std::string word; lines >> word;) {
        if (word == "first-present") {
            long long at = 0;
            lines >> at;
            first_present = at;
        } else if (word == "steady") {
            long long count = 0, wall = 0, cpu = 0;
            lines >> count >> wall >> cpu;
            if (count > 0) run = Run{0, wall / 1e6 / count, cpu / 1e6 / count};
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !first_present || !run) {
        std::fprintf(stderr, "%s gave no complete report (status %d)\n", program.c_str(), status);
        return std::nullopt;
    }
    run->first_present_ms = (*first_present - spawned) / 1e6;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Medians {
    double first_present_ms;
    double wall_ms_per_frame;
    double cpu_ms_per_frame;
};

Medians medians_of(const std::vector<Run>& runs) {
    std::vector<double> first, wall, cpu;
    for (const Run& run : runs) {
        first.push_back(run.first_present_ms);
        wall.push_back(run.wall_ms_per_frame);
        cpu.push_back(run.cpu_ms_per_frame);
    }
    return {median(first), median(wall), median(cpu)};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "no DISPLAY: run it under scripts/xvfb-session\n");
        return 2;
    }
    // Both programs on lavapipe, whatever other drivers the machine has.
    setenv("VK_ICD_FILENAMES", lavapipe_icd, 0);
    setenv("VK_DRIVER_FILES", lavapipe_icd, 0);

    const std::string demo = KAVREL_SHELL_DEMO;
    const std::string peer = KAVREL_CLEAR_WINDOW;
    std::vector<Run> demo_runs, peer_runs;
    for (int round = 0; round < rounds; ++round) {
        for (auto [program, runs] : {std::pair{&demo, &demo_runs}, std::pair{&peer, &peer_runs}}) {
            auto run = run_once(*program);
            if (!run) return 1;
            runs->push_back(*run);
        }
    }
    const Medians d = medians_of(demo_runs);
    const Medians p = medians_of(peer_runs);
    std::printf("shell demonstration vs. clear-only window, lavapipe, %d rounds, medians\n",
                rounds);
    std::printf("%-34s %12s %12s %8s\n", "", "demo", "clear-only", "ratio");
    std::printf("%-34s %12.2f %12.2f %7.2fx  (target <= 1.5x)\n", "start to first present (ms)",
                d.first_present_ms, p.first_present_ms, d.first_present_ms / p.first_present_ms);
    std::printf("%-34s %12.3f %12.3f %7.2fx  (target <= 2x)\n", "steady frame, wall (ms)",
                d.wall_ms_per_frame, p.wall_ms_per_frame,
                d.wall_ms_per_frame / p.wall_ms_per_frame);
    std::printf("%-34s %12.3f %12.3f %7.2fx\n", "steady frame, process CPU (ms)",
                d.cpu_ms_per_frame, p.cpu_ms_per_frame, d.cpu_ms_per_frame / p.cpu_ms_per_frame);
    return 0;
}
