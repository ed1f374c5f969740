// A whole file's bytes, from a regular file or a pipe, and the system's reason when it cannot be
// read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "text_export_spike/read_text_file.hpp"

namespace text_export_spike {
namespace {

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(ReadFileBytes, GivesTheBytesOfRegularFilesAndPipes) {
  const std::string path = ::testing::TempDir() + "/read-file-bytes-test";
  // Empty, within a page, a page exactly, past a page, past the read chunk of 64 KiB.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{4097},
                                 std::size_t{70000}}) {
    const std::string bytes = pattern(size);
    std::remove(path.c_str());
    std::ofstream(path, std::ios::binary) << bytes;
    const TextFileResult regular = read_file_bytes(path);
    EXPECT_TRUE(regular.ok()) << regular.error;
    EXPECT_EQ(regular.text, bytes) << "regular file of " << size << " bytes";

    std::remove(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
    const TextFileResult piped = read_file_bytes(path);
    writer.join();
    EXPECT_TRUE(piped.ok()) << piped.error;
    EXPECT_EQ(piped.text, bytes) << "pipe of " << size << " bytes";
  }
  std::remove(path.c_str());
}

TEST(ReadFileBytes, NamesTheSystemsReason) {
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"no such file", ::testing::TempDir() + "/read-file-bytes-test-missing", "No such file or directory"},
      {"a directory", ::testing::TempDir(), "Is a directory"},
  };
  for (const Case& c : cases) {
    const TextFileResult result = read_file_bytes(c.path);
    EXPECT_EQ(result.error, c.expected) << c.name;
    EXPECT_TRUE(result.text.empty()) << c.name;
  }
}

// Pieces go to the file one after the other; a file that cannot be made keeps its reason, and
// nothing is written after a failure.
TEST(FileWriter, WritesThePiecesInOrderOrKeepsTheFirstFailure) {
  const std::string path = ::testing::TempDir() + "/file-writer-test";
  {
    FileWriter file(path);
    EXPECT_TRUE(file.write("ab"));
    EXPECT_TRUE(file.write(""));
    EXPECT_TRUE(file.write(pattern(70000)));
    EXPECT_EQ(file.close(), "");
  }
  EXPECT_EQ(read_file_bytes(path).text, "ab" + pattern(70000));
  std::remove(path.c_str());

  FileWriter missing(::testing::TempDir() + "/file-writer-test-no-folder/out");
  EXPECT_FALSE(missing.write("a"));
  EXPECT_EQ(missing.close(), "No such file or directory");
  // /dev/full takes the open and fails every write.
  FileWriter full("/dev/full");
  EXPECT_FALSE(full.write("a"));
  EXPECT_FALSE(full.write("b"));
  EXPECT_EQ(full.close(), "No space left on device");
}

}  // namespace
}  // namespace text_export_spike
