// The reader against a public JSON parsing test suite: every y_ file must be accepted, every n_
// file rejected, and no i_ file (left to the implementation) may crash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "json_reader/reader.hpp"

namespace {

namespace fs = std::filesystem;

bool accepts(const std::string& text) {
  json_reader::Reader r(text);
  return r.skip_value() && r.finish();
}

// Returns an empty list when the variable is unset, which the callers turn into a failure; a
// missing directory makes directory_iterator throw instead.
std::vector<fs::path> suite_files(char prefix) {
  const char* shared = std::getenv("QF_SHARED_DIR");
  std::vector<fs::path> files;
  if (shared == nullptr) return files;
  for (const auto& entry : fs::directory_iterator(fs::path(shared) / "json-test-suite" / "test_parsing")) {
    const auto name = entry.path().filename().string();
    if (name.size() > 2 && name[0] == prefix && name[1] == '_') files.push_back(entry.path());
  }
  // directory_iterator gives entries in no specified order; sorting keeps the output comparable
  // between runs.
  std::sort(files.begin(), files.end());
  return files;
}

std::string contents(const fs::path& path) {
  // Binary mode keeps line endings and odd bytes as they are on disk, since those bytes are what
  // the suite tests.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Conformance, AcceptsEveryValidDocument) {
  const auto files = suite_files('y');
  // Without this check an empty list would skip the loop and the test would pass having read
  // nothing.
  ASSERT_FALSE(files.empty()) << "QF_SHARED_DIR must point at the shared test data";
  for (const auto& path : files) {
    const auto text = contents(path);
    // The reader is built here rather than through accepts so that its error can be printed for a
    // file it refuses.
    json_reader::Reader r(text);
    EXPECT_TRUE(r.skip_value() && r.finish()) << path.filename() << ": " << r.error();
  }
}

TEST(Conformance, RejectsEveryInvalidDocument) {
  const auto files = suite_files('n');
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    EXPECT_FALSE(accepts(contents(path))) << path.filename();
  }
}

TEST(Conformance, ImplementationDefinedDocumentsDoNotCrash) {
  const auto files = suite_files('i');
  ASSERT_FALSE(files.empty());
  std::size_t accepted = 0;
  for (const auto& path : files) {
    // The outcome is printed, not asserted: reaching the end of the loop is the test.
    const bool ok = accepts(contents(path));
    accepted += ok;
    std::cout << (ok ? "accepted " : "rejected ") << path.filename().string() << '\n';
  }
  std::cout << "implementation-defined: " << accepted << " accepted, " << files.size() - accepted
            << " rejected\n";
}

}  // namespace
