// The package embedded in a test executable (the demonstration package), read in place.

#include "engine/install/payload.hpp"

#include <gtest/gtest.h>

#include "engine/install/archive_reader.hpp"
#include "engine/install/install_package.hpp"
#include "win32_test_folder.hpp"

namespace kavrel {
namespace {

// Needs an executable with that package linked in, since the entry count, the progress count and
// the file names below are facts about its content.
TEST(Payload, OpensAfreshOnEveryUseAndInstalls) {
    ASSERT_GT(PAYLOAD.size(), 22u);
    EXPECT_TRUE(package_has_entries(PAYLOAD));
    // Asked a second time because a first look that used up or changed the payload would show
    // here.
    EXPECT_TRUE(package_has_entries(PAYLOAD));
    const auto archive = Archive::open(PAYLOAD);
    ASSERT_TRUE(archive.ok()) << archive.error;
    EXPECT_EQ(archive.value->entry_count(), 11u);

    testing::TestFolder folder;
    std::vector<float> progress;
    const auto result = install_package(
        PAYLOAD, folder.path(), true, [&](float value) { progress.push_back(value); },
        [](const std::string&, bool, std::uint64_t) { return StepResult::success(); });
    ASSERT_TRUE(result.ok()) << result.message();
    // One more call than the eleven entries counted above, so the two figures belong together.
    EXPECT_EQ(progress.size(), 12u);
    const std::string list = testing::read_text(folder / "instalados.txt");
    // rfind with position 0 matches only at the start, so these three names must open the list in
    // this order.
    EXPECT_EQ(list.rfind("kavrel-atelo.exe\nkavrel.exe\nLEIA-ME.txt\n", 0), 0u) << list;
    EXPECT_NE(list.find("licencas\\zlib.txt\n"), std::string::npos) << list;
    EXPECT_TRUE(testing::exists(folder / "kavrel-atelo.exe"));
}

}  // namespace
}  // namespace kavrel
