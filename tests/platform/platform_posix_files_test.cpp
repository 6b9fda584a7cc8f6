// Writing files on POSIX systems: all or none, each through a temporary
// beside its target, FIFOs written in place and never replaced, and what
// tells files apart. FIFOs in a test folder stand for devices, so that no
// fault can replace a device of the system.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/platform.h"
#include "session.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

bool is_fifo(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class Files : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(folder_); }
  std::string file(const std::string& name) const {
    return folder_ + "/" + name;
  }
  std::string folder_ = new_folder();
};

TEST_F(Files, AllOrNoneAndFifosInPlace) {
  write_file(file("a"), "old a");
  ASSERT_EQ(chmod(file("a").c_str(), 0640), 0);
  ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(file("deaf").c_str(), 0600), 0);  // never has a reader
  const int reader = open(file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::size_t descriptors = open_descriptors();

  // A file that fails leaves every file as it was and no temporary: at its
  // temporary (no folder), or in place once the others' are complete.
  const struct {
    std::string bad;
    int error;
  } failures[] = {{file("missing/x"), ENOENT}, {file("deaf"), ENXIO}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.bad);
    std::size_t failed = 99;
    EXPECT_EQ(
        platform::write_files(
            {{file("a"), "new a"}, {file("b"), "new b"}, {f.bad, "x"}}, failed),
        f.error);
    EXPECT_EQ(failed, 2u);
    EXPECT_EQ(names_in(folder_), (std::set<std::string>{"a", "deaf", "fifo"}));
    EXPECT_EQ(read_file(file("a")), "old a");
    EXPECT_EQ(open_descriptors(), descriptors);
  }

  std::size_t failed = 99;
  ASSERT_EQ(platform::write_files({{file("fifo"), "to the fifo"},
                                   {file("a"), "new a"},
                                   {file("b"), "new b"}},
                                  failed),
            0);
  EXPECT_EQ(names_in(folder_),
            (std::set<std::string>{"a", "b", "deaf", "fifo"}));
  EXPECT_EQ(read_file(file("a")), "new a");
  EXPECT_EQ(read_file(file("b")), "new b");
  struct stat st;
  ASSERT_EQ(stat(file("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // a replaced file keeps its mode
  EXPECT_TRUE(is_fifo(file("fifo")));
  char got[32] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 11);
  EXPECT_EQ(std::string(got), "to the fifo");
  EXPECT_EQ(open_descriptors(), descriptors);
  close(reader);
}

// The temporary is made in the target's own folder, so that the rename
// stays on one file system and a working folder the user may not write does
// not matter. Run as the user nobody when the tests run as root.
TEST_F(Files, TemporaryBesideItsTarget) {
  const std::string writable = file("writable"), closed = file("closed");
  fs::create_directory(writable);
  fs::create_directory(closed);
  chmod(folder_.c_str(), 0755);
  chmod(writable.c_str(), 0777);
  chmod(closed.c_str(), 0555);
  const pid_t pid = fork();
  if (pid == 0) {
    as_nobody();
    if (chdir(closed.c_str()) != 0) _exit(10);
    if (platform::write_file((writable + "/x").c_str(), "x", 1) != 0) _exit(11);
    if (chdir(writable.c_str()) != 0) _exit(12);
    if (platform::write_file("y", "y", 1) != 0) _exit(13);
    _exit(0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names_in(writable), (std::set<std::string>{"x", "y"}));
  EXPECT_TRUE(names_in(closed).empty());
}

// The same file system object where both exist (a link, a second hard
// link, another spelling), else the same resolved path.
TEST_F(Files, SameFile) {
  write_file(file("a"), "a");
  write_file(file("b"), "b");
  fs::create_symlink(file("a"), file("symbolic"));
  fs::create_hard_link(file("a"), file("hard"));
  const struct {
    std::string x, y;
    bool same;
  } cases[] = {
      {file("a"), file("a"), true},
      {file("a"), folder_ + "/./a", true},
      {file("a"), file("symbolic"), true},
      {file("a"), file("hard"), true},
      {file("a"), file("b"), false},
      {file("new"), folder_ + "/b/../new", true},
      {file("new"), file("other"), false},
      {file("new"), file("a"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x + " " + c.y);
    EXPECT_EQ(platform::same_file(c.x, c.y), c.same);
    EXPECT_EQ(platform::same_file(c.y, c.x), c.same);
  }
}

TEST_F(Files, MayWriteAndDevices) {
  write_file(file("a"), "a");
  ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    int may_write;
    bool device;
  } cases[] = {
      {file("a"), 0, false},
      {file("new"), 0, false},
      {folder_, EISDIR, false},
      {file("fifo"), 0, true},
      {file("missing/x"), ENOENT, false},
      {file("a/x"), ENOTDIR, false},  // a file where a folder should be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::may_write(c.name), c.may_write);
    EXPECT_EQ(platform::is_device(c.name), c.device);
  }
}

}  // namespace
