#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A fresh directory for one test, removed at its end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "t2_export_test.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs t2_export with the arguments (already quoted for the shell) in `dir`.
Outcome run(const std::string& arguments, const TempDir& dir) {
  const fs::path out = dir.path() / "stdout.txt";
  const fs::path err = dir.path() / "stderr.txt";
  const std::string command = std::string(T2_EXPORT) + " " + arguments + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
  fs::remove(out);
  fs::remove(err);
  return outcome;
}

TEST(T2Export, RejectsABadCommandLineOrOutputDirectory) {
  const TempDir dir;
  const fs::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  const fs::path missing = dir.path() / "missing";
  struct Case {
    const char* name;
    std::string arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no argument", "", "usage: t2_export OUT_DIR\n"},
      {"two arguments", "a b", "usage: t2_export OUT_DIR\n"},
      {"missing directory", missing.string(),
       "t2_export: output directory " + missing.string() + ": No such file or directory\n"},
      {"a file", file.string(), "t2_export: output directory " + file.string() + ": not a directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments, dir);
    EXPECT_EQ(outcome.status, 1) << c.name;
    EXPECT_EQ(outcome.err, c.message) << c.name;
    EXPECT_EQ(outcome.out, "") << c.name;
  }
}

TEST(T2Export, WritesEveryDocumentWithItsRowsAndPrintsTheDriftReport) {
  const TempDir dir;
  const Outcome outcome = run(dir.path().string(), dir);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, read_file(fs::path(QF_GOLDEN_DIR) / "world_report.txt"));
  for (const char* scale : {"1", "4", "8"}) {
    for (const char* mode : {"Free", "Pinned"}) {
      const std::string name = std::string("scale") + scale + "_" + (mode[0] == 'F' ? "free" : "pinned");
      const std::string svg = read_file(dir.path() / (name + ".svg"));
      const std::string json = read_file(dir.path() / (name + ".json"));
      EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u) << name;
      EXPECT_EQ(count(svg, "textLength=") > 0, mode[0] == 'P') << name;
      EXPECT_EQ(json.rfind(std::string(R"({"scale":)") + scale + R"(,"mode":")" + mode + R"(","document":")" + name +
                               R"(.svg","rows":[{"text":)",
                           0),
                0u)
          << name;
      // One row of glyphs a text element, and the ligature sample read back as the reader placed it.
      EXPECT_EQ(count(json, R"("glyphs":[)"), count(svg, "<text ")) << name;
      EXPECT_NE(json.find(R"({"text":"office affinity","visible":"office affinity","size":48,"glyph_left":[)"),
                std::string::npos)
          << name;
      EXPECT_NE(json.find(R"(,"unmapped":[],"glyphs":[{"index":0,"x":10,"advance":)"), std::string::npos) << name;
      EXPECT_NE(json.find(R"(,"text":"o"},{"index":1,"x":)"),
                std::string::npos)
          << name;
      EXPECT_EQ(json.back(), '}') << name;
    }
  }
}

}  // namespace
