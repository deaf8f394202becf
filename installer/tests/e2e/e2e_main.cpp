// Entry of the end-to-end tests: --setup=PROGRAM --variants=FOLDER --links=FOLDER.
#include <gtest/gtest.h>

#include "setup_process.hpp"

namespace kavrel::e2e {
namespace {
E2eConfig g_config;
}
const E2eConfig& config() { return g_config; }
}  // namespace kavrel::e2e

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto& config = kavrel::e2e::g_config;
    const std::pair<const wchar_t*, std::wstring*> options[] = {
        {L"--setup=", &config.setup}, {L"--variants=", &config.variants}, {L"--links=", &config.links}};
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        for (const auto& [prefix, target] : options) {
            if (argument.rfind(prefix, 0) == 0) *target = argument.substr(wcslen(prefix));
        }
    }
    for (const auto& [prefix, target] : options) {
        for (auto& c : *target) c = c == L'/' ? L'\\' : c;
    }
    return RUN_ALL_TESTS();
}
