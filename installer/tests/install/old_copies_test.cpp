#include "engine/install/old_copies.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kavrel {
namespace {

namespace fs = std::filesystem;

class OldCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("old-copies-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* name : {"a.velho", "b.velho", "c.velho", "d.txt"})
            std::ofstream(folder_ / name) << "x";
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// The listing as the file-system layer hands it over when the system fails part-way through:
// the names read so far and the failure that ended it.
TEST_F(OldCopies, NamesListedBeforeAFailureAreStillDeleted) {
    FolderListing listing;
    listing.names = {"a.velho", "d.txt", "c.velho"};
    listing.failure = SystemError{59, "erro de rede inesperado"};  // a share that went away
    remove_listed_old_copies(folder_.string(), listing);
    EXPECT_FALSE(fs::exists(folder_ / "a.velho"));
    EXPECT_FALSE(fs::exists(folder_ / "c.velho"));
    EXPECT_TRUE(fs::exists(folder_ / "b.velho")) << "never listed";
    EXPECT_TRUE(fs::exists(folder_ / "d.txt"));
}

TEST_F(OldCopies, NamesThatCannotBeDeletedAreSkipped) {
    FolderListing listing;
    listing.names = {"sumiu.velho", "a.velho"};  // the first is gone by the time it is deleted
    remove_listed_old_copies(folder_.string(), listing);
    EXPECT_FALSE(fs::exists(folder_ / "a.velho"));

    remove_old_copies(folder_.string());
    EXPECT_FALSE(fs::exists(folder_ / "b.velho"));
    EXPECT_FALSE(fs::exists(folder_ / "c.velho"));
    EXPECT_TRUE(fs::exists(folder_ / "d.txt"));
}

}  // namespace
}  // namespace kavrel
