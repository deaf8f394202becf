// Installs a generated package of about 200 MB in 2,000 files through the install step's own
// extraction and compares its wall time with `unzip -q` on the same archive in the same run.
// Prints the ratio and the peak memory. Meant for an optimised build without sanitizers:
//   cmake --preset host -B build-bench -DCMAKE_BUILD_TYPE=Release -DKAVREL_SANITIZE=OFF
//   cmake --build build-bench --target install_benchmark && build-bench/installer/install_benchmark

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/install/test_package.hpp"
#include "engine/install/install_package.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times two ways of unpacking the same generated archive and prints the median times, their ratio
// and the peak memory. A child process writes the archive, the parent reads it into memory, and
// the rounds then alternate between the unzip command and install_package, each into a folder of
// its own that is emptied first. The random generator starts from a fixed seed, so runs work on
// the same file contents. Everything lives under one root folder, which is deleted at the end.
constexpr int kFiles = 2000;
constexpr std::size_t kTotalBytes = 200u << 20;
// An odd count gives the sorted times a middle element: index 5 / 2 = 2 is the median.
constexpr int kRounds = 5;

// A linear congruential step, where the unsigned overflow is the intended modulus of 2^64. The low
// bits of such a generator repeat quickly, so the result is taken from the top 31.
std::uint32_t next_random(std::uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
}

// Text-like bytes (words from a small vocabulary) that deflate to roughly a third.
std::string compressible(std::size_t size, std::uint64_t& state) {
    static const char* const kWords[] = {"kavrel ", "plenara ", "layout ", "página ", "impressão ",
                                         "margem ", "coluna ",  "folha ",  "cor ",    "fonte ",
                                         "texto ",  "imagem ",  "\n"};
    std::string text;
    // The last round starts below size and adds at most an 11-byte word and three digits, so 16
    // spare bytes avoid a reallocation.
    text.reserve(size + 16);
    while (text.size() < size) {
        text += kWords[next_random(state) % 13];
        if (next_random(state) % 4 == 0) text += std::to_string(next_random(state) % 1000);
    }
    text.resize(size);
    return text;
}

// Fills whole groups of four bytes; up to three bytes at the end stay zero. For size 10 the groups
// at 0 and 4 are filled and bytes 8 and 9 are not.
std::string incompressible(std::size_t size, std::uint64_t& state) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t value = next_random(state);
        std::copy_n(reinterpret_cast<const char*>(&value), 4,
                    bytes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return bytes;
}

// Made in a child process, so that the generator's memory stays out of this process's peak.
bool generate_package(const fs::path& archive) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::uint64_t state = 42;
        std::vector<kavrel::testing::PackageEntry> entries;
        const std::size_t average = kTotalBytes / kFiles;
        for (int i = 0; i < kFiles; ++i) {
            // The average is 104857 bytes, so sizes run from 20971 to 188741 and centre on the
            // average. This keeps the total near kTotalBytes while the files differ in size.
            const std::size_t size = average / 5 + next_random(state) % (average * 8 / 5);
            const bool noise = i % 3 == 0;
            const std::string name =
                "dados/" + std::to_string(i % 40) + "/arquivo-" + std::to_string(i) + ".bin";
            entries.push_back(
                {name, noise ? incompressible(size, state) : compressible(size, state), noise});
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent; a normal exit
        // could print the parent's buffered text a second time.
        _exit(kavrel::testing::write_package_file(archive.string(), entries) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole archive in one allocation of its exact size, as the executable holds its package.
std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Linux reports ru_maxrss in KiB. It is a high-water mark that never falls, and RUSAGE_SELF leaves
// out child processes, so neither the generator nor unzip counts.
double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class Run>
double seconds(Run run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root =
        argc > 1 ? fs::path(argv[1])
                 : fs::temp_directory_path() / ("kavrel-bench-" + std::to_string(getpid()));
    // A folder given as argument is erased here and again at the end, so it must not hold anything
    // worth keeping.
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path archive = root / "package.zip";
    std::printf("generating %d files, about %zu MB...\n", kFiles, kTotalBytes >> 20);
    if (!generate_package(archive)) {
        std::fprintf(stderr, "could not generate the package\n");
        return 1;
    }
    const std::vector<std::uint8_t> package = read_file(archive);
    const double before_mb = peak_megabytes();
    const fs::path unzipped = root / "unzip";
    const fs::path installed = root / "install";
    const std::string unzip_command =
        "unzip -q -o '" + archive.string() + "' -d '" + unzipped.string() + "'";

    std::vector<double> unzip_times;
    std::vector<double> install_times;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(unzipped);
        // Writes out what earlier steps left in the page cache, so that their disk traffic does
        // not fall into the timed part. Both the removal and the sync stay outside the
        // measurement.
        sync();
        unzip_times.push_back(seconds([&] {
            if (std::system(unzip_command.c_str()) != 0) std::fprintf(stderr, "unzip failed\n");
        }));
        fs::remove_all(installed);
        sync();
        install_times.push_back(seconds([&] {
            // The callbacks do next to nothing, so the time measured is that of the extraction
            // itself.
            const auto result = kavrel::install_package(
                package, installed.string(), false, [](float) {},
                [](const std::string&, bool, std::uint64_t) {
                    return kavrel::StepResult::success();
                });
            if (!result.ok())
                std::fprintf(stderr, "install failed: %s\n", result.message().c_str());
        }));
    }
    std::sort(unzip_times.begin(), unzip_times.end());
    std::sort(install_times.begin(), install_times.end());
    const double unzip_time = unzip_times[kRounds / 2];
    const double install_time = install_times[kRounds / 2];

    // Read before the clean-up, and after all rounds, so it covers the highest use of any of them.
    const double peak_mb = peak_megabytes();
    const double package_mb = static_cast<double>(package.size()) / (1024.0 * 1024.0);
    std::printf("package: %.1f MB compressed, %d files\n", package_mb, kFiles);
    std::printf("unzip -q: %.3f s   install: %.3f s   (medians of %d)\n", unzip_time, install_time,
                kRounds);
    // A ratio below 1 means that the install step was faster than unzip.
    std::printf("ratio: %.2fx of unzip's wall time\n", install_time / unzip_time);
    std::printf("peak memory: %.1f MB (package %.1f MB + %.1f MB; %.1f MB before installing)\n",
                peak_mb, package_mb, peak_mb - package_mb, before_mb);
    fs::remove_all(root);
    return 0;
}
