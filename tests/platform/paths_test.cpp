// Listing a folder: its entries' names, the cap on their count, and the
// failures as errno.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

TEST(Paths, ListFolder) {
  const fs::path folder =
      fs::temp_directory_path() /
      ("rodelak-list-" +
       std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(folder);
  fs::create_directories(folder / "sub");
  for (const char* name : {"woofer hor 0.frd", "woofer hor -30.frd"})
    std::ofstream(folder / name) << "x";
  std::vector<std::string> names;
  ASSERT_EQ(platform::list_folder(folder.string(), 3, names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sub", "woofer hor -30.frd",
                                             "woofer hor 0.frd"}));
  // One more than the cap: none.
  EXPECT_EQ(platform::list_folder(folder.string(), 2, names), E2BIG);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(platform::list_folder((folder / "none").string(), 9, names),
            ENOENT);
  EXPECT_EQ(
      platform::list_folder((folder / "woofer hor 0.frd").string(), 9, names),
      ENOTDIR);
  fs::remove_all(folder);
}

}  // namespace
