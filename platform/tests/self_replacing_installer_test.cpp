/*
 * Installs new bytes over a program file in a private temporary folder and checks the file's
 * content, mode and inode, and what else is left in the folder. The failure cases use a missing
 * file and a folder that cannot be written.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/linux/self_replacing_installer.h"

namespace velnor::platform {
namespace {

namespace fs = std::filesystem;

struct ProgramFolder {
  ProgramFolder() {
    // mkdtemp overwrites the X characters in place, so it needs a mutable string, which then holds
    // the real path.
    std::string pattern = (fs::temp_directory_path() / "velnor-install-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    program = dir / "velnor-desktop";
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the mode is set.
    std::ofstream(program, std::ios::binary) << "old program";
    ::chmod(program.c_str(), 0751);
  }
  ~ProgramFolder() {
    ::chmod(dir.c_str(), 0700);
    // Removing entries needs write permission on the folder, which a test may have taken away;
    // hence the mode is restored first.
    fs::remove_all(dir);
  }
  std::string content() const {
    std::ifstream in(program, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
  fs::path program;
};

std::span<const std::uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(SelfReplacingInstaller, ReplacesTheProgramsFileWholeKeepingItsMode) {
  ProgramFolder f;
  struct stat before {};
  ASSERT_EQ(::stat(f.program.c_str(), &before), 0);
  SelfReplacingInstaller installer(f.program);
  ASSERT_TRUE(installer.install(bytes("new program")));
  EXPECT_EQ(f.content(), "new program");
  struct stat after {};
  ASSERT_EQ(::stat(f.program.c_str(), &after), 0);
  // 0751 is an unusual mode, so a new file created with common defaults would not match it by
  // chance.
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one, not the old one rewritten";
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST(SelfReplacingInstaller, AProgramItCannotReplaceIsLeftToThePackageManager) {
  ProgramFolder f;
  const auto missing = SelfReplacingInstaller(f.dir / "gone").install(bytes("x"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("the program's file: ")) << missing.error();
  // Permission bits do not stop root, so the refusal below could not occur. The missing-file
  // checks above have already run by then.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write every folder";
  ::chmod(f.dir.c_str(), 0500);
  // The file itself stays writable by its owner; it is the folder's mode 0500 that forbids
  // creating or renaming entries in it.
  const auto refused = SelfReplacingInstaller(f.program).install(bytes("new program"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kPackageManagerUpdatesText);
  EXPECT_EQ(f.content(), "old program");
}

}  // namespace
}  // namespace velnor::platform
