#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "browser_driver/process.hpp"
#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;

const std::string USAGE =
    "usage: t2_explore [--drawlist FILE] [--samples] [--font FILE[#N]]... [--embed subset|whole] [--scales 1,4,8] "
    "[--modes free,pinned,glyphs] [--browsers chromium,firefox,webkit] [--tolerance PX] [--max-drift PX] "
    "[--timings FILE] --out DIR\n"
    "(t2_explore --help explains every option)\n";
// Debian's fonts-dejavu-core (scripts/setup.sh): a font with Hebrew, which the embedded one lacks.
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using test_support::drawlist_of;
using test_support::Outcome;
using test_support::read_file;
using test_support::RunningProgram;
using test_support::write_file;

browser_driver::TempDir temp_dir() { return test_support::temp_dir("t2_explore_test."); }
Outcome run(const std::vector<std::string>& arguments, const test_support::RunOptions& options = {}) {
  return test_support::run_program(T2_EXPLORE, arguments, options);
}

// Every file under the folder with its contents, by relative path.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_file(entry.path());
  }
  return files;
}

// The names in the folder (no recursion), to see that no hidden build folder is left.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(T2ExploreProcess, ABadCommandLineGivesTheUsageAndStatus2) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path out = dir.path() / "out";
  write_file(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "other");
  write_file(dir.path() / "other" / "notes.txt", "mine");
  fs::create_symlink(dir.path() / "nothing", dir.path() / "dangling");
  std::string scales_33 = "1";
  for (int s = 2; s <= 33; ++s) scales_33 += "," + std::to_string(s);
  const std::string range =
      " is outside 0.25 <= scale <= 64: the painter makes no face under 1 or over 4096 device pixels, so out of this "
      "range text under 4 pt or over 64 pt would be laid out at another size than its own";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no --out", {}, "--out is required"},
      {"an unknown option", {"--colour", "red", "--out", out}, "The following arguments were not expected: red --colour"},
      {"an argument too many", {"--out", out, "extra"}, "The following argument was not expected: extra"},
      {"a scale that is no number", {"--scales", "1,x", "--out", out}, "--scales: \"x\" is not a number"},
      {"a scale of zero", {"--scales", "0", "--out", out}, "--scales: 0" + range},
      {"a scale too small for any face", {"--scales", "1,0.001", "--out", out}, "--scales: 0.001" + range},
      {"a scale whose pixel is infinite", {"--scales", "1e-40", "--out", out}, "--scales: 1e-40" + range},
      {"a scale too large", {"--scales", "65", "--out", out}, "--scales: 65" + range},
      {"too many scales", {"--scales", scales_33, "--out", out}, "--scales: 33 scales, at most 32 in one run"},
      {"a scale given twice", {"--scales", "4,1,4", "--out", out}, "--scales: 4 is given twice"},
      {"an unknown mode", {"--modes", "free,bold", "--out", out}, "--modes: unknown \"bold\" (known: free, pinned, glyphs)"},
      {"an empty mode", {"--modes", "free,", "--out", out}, "--modes: unknown \"\" (known: free, pinned, glyphs)"},
      {"an unknown browser", {"--browsers", "lynx", "--out", out},
       "--browsers: unknown \"lynx\" (known: chromium, firefox, webkit)"},
      {"an empty list of browsers", {"--browsers", "", "--out", out},
       "--browsers: unknown \"\" (known: chromium, firefox, webkit)"},
      {"an unknown embedding", {"--embed", "part", "--out", out}, "--embed: unknown \"part\" (known: subset, whole)"},
      {"a negative tolerance", {"--tolerance", "-1", "--out", out}, "--tolerance: \"-1\" is not a distance in px (a number, 0 or more)"},
      {"a max drift that is no number", {"--max-drift", "x", "--out", out}, "--max-drift: \"x\" is not a distance in px (a number, 0 or more)"},
      {"--out is a link to nothing", {"--out", dir.path() / "dangling"},
       "--out " + (dir.path() / "dangling").string() + ": a symbolic link to no folder"},
      {"--out is a file", {"--out", dir.path() / "file"}, "--out " + (dir.path() / "file").string() + ": exists and is not a folder"},
      {"--out holds other files", {"--out", dir.path() / "other"},
       "--out " + (dir.path() / "other").string() + ": holds other files than an earlier run's (no drift.json); not replaced"},
      {"--out in a missing folder", {"--out", dir.path() / "missing" / "out"},
       "--out " + (dir.path() / "missing" / "out").string() + ": no folder " + (dir.path() / "missing").string()},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "t2_explore: " + c.message + "\n" + USAGE) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dangling", "file", "other"}));
  EXPECT_EQ(read_file(dir.path() / "other" / "notes.txt"), "mine");

  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--drawlist FILE", "--samples", "--font FILE", "--scales LIST=1,4,8",
                             "--modes LIST=free,pinned,glyphs", "--browsers LIST", "--out DIR REQUIRED", "index.html",
                             "symbolic link", "0.25 to 64"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// A run cannot replace the folder it runs in: refused before any work, the earlier run kept.
TEST(T2ExploreProcess, DirMayNotHoldTheFolderItRunsIn) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "small.json";
  write_file(drawlist, drawlist_of({"Hello"}));
  const fs::path out = dir.path() / "out";
  ASSERT_EQ(run({"--drawlist", drawlist.string(), "--scales", "1", "--modes", "free", "--out", out.string()}).status, 0);
  fs::create_directory(out / "documents" / "inner");
  const auto earlier = snapshot(out);
  for (const auto& [where, name] : {std::pair{out, "."}, std::pair{out / "documents" / "inner", "../.."}}) {
    const Outcome r =
        run({"--drawlist", drawlist.string(), "--scales", "1", "--out", name}, {.directory = where});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err, std::string("t2_explore: --out ") + name +
                         ": is the current folder or holds it; run from another folder\n" + USAGE)
        << name;
  }
  EXPECT_EQ(snapshot(out), earlier);
}

// --out naming a link to a folder replaces that folder and keeps the link; build folders that
// killed runs left beside DIR go, those of runs at work stay.
TEST(T2ExploreProcess, ALinkToAFolderAndTheLeftoversOfKilledRuns) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "small.json";
  write_file(drawlist, drawlist_of({"Hello"}));
  fs::create_directory(dir.path() / "target");
  fs::create_symlink("target", dir.path() / "link");
  // A killed run's folder beside the target, and one whose run still holds its lock.
  fs::create_directory(dir.path() / ".target.t2_explore-dead01");
  write_file(dir.path() / ".target.t2_explore-dead01" / "drift.json", "{}");
  fs::create_directory(dir.path() / ".target.t2_explore-live01");
  const int held = ::open((dir.path() / ".target.t2_explore-live01").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  const Outcome r = run({"--drawlist", drawlist.string(), "--scales", "1", "--modes", "free", "--out",
                         (dir.path() / "link").string()});
  ::close(held);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "target" / "drift.json"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "target" / "documents" / "scale1_free.svg"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".target.t2_explore-live01", "link", "small.json", "target"}));
}

TEST(T2ExploreProcess, AnUnreadableDrawListOrFontGivesOneLineAndStatus1) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path out = dir.path() / "out";
  const std::string missing = (dir.path() / "missing.json").string();
  const std::string not_utf8 = (dir.path() / "not_utf8.json").string();
  const std::string malformed = (dir.path() / "malformed.json").string();
  const std::string good = (dir.path() / "good.json").string();
  write_file(not_utf8, "[\"\xff\"]");
  write_file(malformed, "[{\"Text\": 5}]");
  write_file(good, "[]");
  const std::string empty = (dir.path() / "empty.json").string();
  const std::string blank = (dir.path() / "blank.json").string();
  write_file(empty, "");
  write_file(blank, " \n\t ");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no draw list", {"--drawlist", missing}, missing + ": No such file or directory"},
      {"a draw list that is not UTF-8", {"--drawlist", not_utf8}, not_utf8 + ": stream did not contain valid UTF-8"},
      {"a malformed draw list", {"--drawlist", malformed},
       malformed + ": invalid type: integer `5`, expected struct variant DrawOp::Text at line 1 column 11"},
      {"no font", {"--drawlist", good, "--font", missing}, missing + ": No such file or directory"},
      {"a file that is no font", {"--drawlist", good, "--font", good}, good + ": not a TrueType or OpenType font"},
      {"a face beyond a font's", {"--drawlist", good, "--font", std::string(DEJAVU) + "#3"},
       std::string(DEJAVU) + "#3: no face 3: the file holds 1"},
      {"no file before #N", {"--drawlist", good, "--font", missing + "#2"}, missing + "#2: No such file or directory"},
      {"two fonts of one family", {"--drawlist", good, "--font", DEJAVU, "--font", DEJAVU},
       std::string("--font ") + DEJAVU + ": its family DejaVu Sans is that of --font " + DEJAVU +
           "; a document names its fonts by family and cannot tell two of one family apart"},
      {"an empty draw list", {"--drawlist", empty}, empty + ": the file is empty; a draw list is a JSON array of operations ([] for none)"},
      {"a draw list of white space", {"--drawlist", blank}, blank + ": the file is empty; a draw list is a JSON array of operations ([] for none)"},
      {"a timings file that cannot be written", {"--drawlist", good, "--timings", (dir.path() / "no" / "t").string()},
       "--timings " + (dir.path() / "no" / "t").string() + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--out", out.string()});
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "t2_explore: " + c.message + "\n") << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"blank.json", "empty.json", "good.json", "malformed.json", "not_utf8.json"}));
}

// The causes of the row with the given text in each mode of the first scale, as "free: a b;
// pinned: ...".
std::string causes_of(simdjson::dom::element root, const std::string& text) {
  std::vector<std::string> modes;
  for (const auto mode : root["settings"]["modes"].get_array()) modes.emplace_back(std::string_view(mode.get_string()));
  for (const auto row : root["scales"].at(0)["rows"].get_array()) {
    if (std::string_view(row["text"].get_string()) != text) continue;
    std::string out;
    std::size_t m = 0;
    for (const auto mode : row["modes"].get_array()) {
      out += (m > 0 ? "; " : "") + modes[m] + ":";
      for (const auto cause : mode["causes"].get_array()) out += " " + std::string(std::string_view(cause.get_string()));
      ++m;
    }
    return out;
  }
  return "no row " + text;
}

simdjson::dom::element parse(simdjson::dom::parser& parser, const fs::path& file) {
  simdjson::dom::element root;
  EXPECT_EQ(parser.load(file.string()).get(root), simdjson::SUCCESS) << file;
  return root;
}

TEST(T2ExploreProcess, AHandMadeDrawListShowsEachCause) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "causes.json";
  // A ligature (ffi), a kerning pair (AV), a character the font lacks, a right-to-left word, and
  // two rows with mixed bidi levels of which none is odd: Arabic-Indic digits after Latin, Latin
  // in a first-strong isolate.
  write_file(drawlist, drawlist_of({"office", "AVAV", "a\u4e16b", "abc \u05e9\u05dc\u05d5\u05dd", "abc \u0661\u0662\u0663",
                                    "\u2067abc\u2069"}));
  const fs::path out = dir.path() / "out";
  const Outcome r = run({"--drawlist", drawlist.string(), "--scales", "1", "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress when standard error is no terminal
  // The verdict first, then what was run.
  EXPECT_EQ(r.out.rfind("verdict: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nt2_explore: 6 labels from " + drawlist.string() +
                       ", readers svg_reader\n"
                       "font in fallback order, characters of the labels each draws (distinct):\n"
                       "  Roboto (embedded)        23 (10)\n"
                       "  no font                  10 (10): \"\u4e16\" \"\u05e9\" \"\u05dc\" \"\u05d5\" \"\u05dd\" \"\u0661\" "
                       "\"\u0662\" \"\u0663\" \"\\u{2067}\" \"\\u{2069}\"\n"
                       "documents embed subsets of the fonts\n"
                       "scale 1, free, svg_reader: 6 rows,"),
            std::string::npos)
      << r.out;
  // The samples only when asked for, counted apart.
  const Outcome samples = run({"--drawlist", drawlist.string(), "--samples", "--scales", "1", "--modes", "free",
                               "--out", (dir.path() / "samples").string()});
  ASSERT_EQ(samples.status, 0) << samples.err;
  EXPECT_NE(samples.out.find("\nt2_explore: 241 labels, 6 from " + drawlist.string() + " and 235 samples, readers "),
            std::string::npos)
      << samples.out;

  simdjson::dom::parser parser;
  const simdjson::dom::element root = parse(parser, out / "drift.json");
  EXPECT_EQ(std::string_view(root["format"].get_string()), "t2_explore drift 2");
  EXPECT_EQ(causes_of(root, "office"), "free: cluster rounding; pinned: cluster spreading rounding; glyphs: rounding");
  EXPECT_EQ(causes_of(root, "AVAV"), "free: kerning rounding; pinned: kerning spreading rounding; glyphs: kerning rounding");
  EXPECT_EQ(causes_of(root, "a\u4e16b"), "free: missing rounding; pinned: missing spreading rounding; glyphs: missing rounding");
  EXPECT_EQ(causes_of(root, "abc \u05e9\u05dc\u05d5\u05dd"),
            "free: missing rtl rounding; pinned: missing rtl spreading rounding; glyphs: missing rounding");
  EXPECT_EQ(causes_of(root, "abc \u0661\u0662\u0663").find("rtl"), std::string::npos);
  EXPECT_EQ(causes_of(root, "\u2067abc\u2069").find("rtl"), std::string::npos);

  // "office": the reader's ffi ligature holds characters 1 to 3, each measured at its third of it.
  for (const auto row : root["scales"].at(0)["rows"].get_array()) {
    if (std::string_view(row["text"].get_string()) != "office") continue;
    const auto free = row["modes"].at(0)["readers"].at(0);
    EXPECT_EQ(free["later"].error(), simdjson::NO_SUCH_FIELD);
    EXPECT_LT(double(free["x"].at(1)), double(free["x"].at(2)));
    EXPECT_LT(double(free["x"].at(2)), double(free["x"].at(3)));
    EXPECT_EQ(double(free["x"].at(0)), 10.0);
    EXPECT_EQ(row["painter_x"].get_array().size(), 6u);
    EXPECT_EQ(row["modes"].at(2)["readers"].at(0)["later"].error(), simdjson::NO_SUCH_FIELD);  // glyphs: no ligature
  }
  for (const char* name : {"scale1_free.svg", "scale1_pinned.svg", "scale1_glyphs.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(out / "documents" / name)) << name;
  }

  // Labels of size 0 have drifts in px and none in em: no figure is NaN.
  const fs::path sizeless = dir.path() / "sizeless.json";
  write_file(sizeless, drawlist_of({"zero", "size"}, "0"));
  const Outcome zero = run({"--drawlist", sizeless.string(), "--scales", "1", "--modes", "free", "--out",
                            (dir.path() / "zero").string()});
  ASSERT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(zero.out.find("NaN"), std::string::npos) << zero.out;
  EXPECT_NE(zero.out.find("px (no em at this size)\n"), std::string::npos) << zero.out;

  // With a font that has Hebrew, the right-to-left word lacks nothing; the document embeds it.
  if (!fs::exists(DEJAVU)) GTEST_SKIP() << DEJAVU << " is not installed (fonts-dejavu-core)";
  const Outcome dejavu = run({"--drawlist", drawlist.string(), "--font", DEJAVU, "--scales", "1", "--out", out.string()});
  ASSERT_EQ(dejavu.status, 0) << dejavu.err;
  const simdjson::dom::element other = parse(parser, out / "drift.json");
  EXPECT_EQ(std::string_view(other["settings"]["fonts"].at(0)["family"].get_string()), "DejaVu Sans");
  EXPECT_EQ(causes_of(other, "abc \u05e9\u05dc\u05d5\u05dd"), "free: rtl rounding; pinned: rtl spreading rounding; glyphs: rounding");
  // Their cause is rounding: nothing in them is reordered.
  EXPECT_EQ(causes_of(other, "abc \u0661\u0662\u0663"), "free: rounding; pinned: spreading rounding; glyphs: rounding");
  EXPECT_NE(read_file(out / "documents" / "scale1_free.svg").find("<g font-family=\"DejaVu Sans\""), std::string::npos);
}

// The x of every character of every row by the SVG reader in a run's drift.json, per scale and mode.
std::vector<std::string> svg_reader_positions(simdjson::dom::element root) {
  std::vector<std::string> out;
  for (const auto scale : root["scales"].get_array()) {
    for (const auto row : scale["rows"].get_array()) {
      for (const auto mode : row["modes"].get_array()) out.push_back(simdjson::minify(mode["readers"].at(0)["x"]));
    }
  }
  return out;
}

// A chain of fonts: each character drawn by the first font that has it, every font named with what
// it drew; the documents embed subsets by default, with the positions the whole fonts give; the
// verdict opens the report, and --max-drift makes the run a check.
TEST(T2ExploreProcess, AChainOfFontsSubsetsAndTheVerdict) {
  const char* const cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  if (!fs::exists(DEJAVU) || !fs::exists(cjk)) GTEST_SKIP() << "fonts-dejavu-core or fonts-noto-cjk is not installed";
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "chain.json";
  write_file(drawlist, drawlist_of({"office", "a\u05e9b", "\u4e16\u754c"}));
  const std::vector<std::string> chain = {"--font", "embedded", "--font", DEJAVU, "--font", std::string(cjk) + "#2"};
  const auto explore = [&](const std::string& name, std::vector<std::string> more) {
    std::vector<std::string> arguments = {"--drawlist", drawlist.string(), "--scales", "1,4", "--out",
                                          (dir.path() / name).string()};
    arguments.insert(arguments.end(), chain.begin(), chain.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run(arguments);
  };
  const Outcome subset = explore("subset", {});
  ASSERT_EQ(subset.status, 0) << subset.err;
  EXPECT_EQ(subset.out.rfind("verdict: export glyphs, which keeps every measured character within 0.5 px", 0), 0u)
      << subset.out;
  const std::string cjk_name = "Noto Sans CJK SC (" + std::string(cjk) + "#2)";
  EXPECT_NE(subset.out.find("fonts in fallback order, characters of the labels each draws (distinct):\n"
                            "  Roboto (embedded)" + std::string(cjk_name.size() - 17, ' ') + "         8 (7)\n"
                            "  DejaVu Sans (" + std::string(DEJAVU) + ")"),
            std::string::npos)
      << subset.out;
  EXPECT_NE(subset.out.find("  " + cjk_name + "         2 (2)\ndocuments embed subsets of the fonts\n"),
            std::string::npos)
      << subset.out;
  simdjson::dom::parser parser;
  const simdjson::dom::element root = parse(parser, dir.path() / "subset" / "drift.json");
  EXPECT_EQ(causes_of(root, "a\u05e9b").find("missing"), std::string::npos);
  EXPECT_EQ(uint64_t(root["settings"]["fonts"].at(2)["face"]), 2u);
  EXPECT_EQ(uint64_t(root["settings"]["no_font"]["characters"]), 0u);
  // The recommended mode moves nothing: its reader has no worst character to name.
  const auto glyphs_verdict = root["verdict"]["modes"].at(2)["readers"].at(0);
  EXPECT_EQ(double(glyphs_verdict["max"]), 0.0);
  EXPECT_TRUE(glyphs_verdict["worst"].error()) << "a worst character at 0 px";
  EXPECT_FALSE(root["verdict"]["modes"].at(0)["readers"].at(0)["worst"].error());
  const std::string document = read_file(dir.path() / "subset" / "documents" / "scale1_free.svg");
  EXPECT_NE(document.find(R"(<g font-family="Roboto, DejaVu Sans, Noto Sans CJK SC" fill="black">)"), std::string::npos);

  const Outcome whole = explore("whole", {"--embed", "whole"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  simdjson::dom::parser whole_parser;
  const simdjson::dom::element whole_root = parse(whole_parser, dir.path() / "whole" / "drift.json");
  EXPECT_EQ(svg_reader_positions(whole_root), svg_reader_positions(root));
  const auto size = [&](const std::string& name) { return fs::file_size(dir.path() / name / "documents" / "scale1_free.svg"); };
  EXPECT_LT(size("subset") * 20, size("whole")) << "a subset of each font, not the whole fonts";

  // A check: no mode keeps "office" within 0.001 px in mode free; glyphs keeps everything.
  const Outcome check = explore("check", {"--modes", "free", "--max-drift", "0.001"});
  EXPECT_EQ(check.status, 3) << check.err;
  EXPECT_EQ(check.err.rfind("t2_explore: no mode keeps every measured character within 0.001 px in every reader: "
                            "closest free, where svg_reader puts char ",
                            0),
            0u)
      << check.err;
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "check" / "drift.json")) << "the run is written all the same";
  const Outcome kept = explore("kept", {"--modes", "glyphs", "--max-drift", "0.001"});
  EXPECT_EQ(kept.status, 0) << kept.err;
}

struct Engine {
  const char* name;
  std::vector<const char*> programs;  // that must be installed
  const char* version_prefix;
  // How far from the SVG reader the engine may put a character of the small Latin rows: Chromium
  // on the 1/64 px grid, Firefox advances on 1/60 px adding up, WebKitGTK whole-pixel advances.
  double row_apart;
  // The same over every character both measured, where the engine keeps to the reader everywhere
  // (Firefox draws boxes of its own for characters the font lacks; WebKitGTK lays right-to-left
  // text out left to right); negative: not checked.
  double document_apart;
  // Every character of a ligature gets the ligature's extent (Firefox, which forms "ffi" in mode
  // free; mode glyphs switches ligatures off): such characters stand at the x of the one before.
  bool ligature_shared;
};
void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.name; }

class BrowserEngines : public testing::TestWithParam<Engine> {};

// Every engine measures the same small documents beside the SVG reader: each character gets an
// x of the engine's, close to the SVG reader's (both lay the text out unhinted with the one font).
TEST_P(BrowserEngines, MeasureTheDocumentsBesideTheSvgReader) {
  const Engine& engine = GetParam();
  for (const char* program : engine.programs) {
    if (!browser_driver::find_program(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh)";
  }
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "small.json";
  // With a label of a terminal's escape sequence, which no XML document can carry (a browser
  // would refuse the whole document): it is left out and named, the rest is measured.
  write_file(drawlist, drawlist_of({"office", "AVAV Wave", "\\u001b[1mbold", "abc \u05e9\u05dc\u05d5\u05dd"}));
  const fs::path out = dir.path() / "out";
  const Outcome r = run({"--drawlist", drawlist.string(), "--samples", "--scales", "1", "--modes", "free,glyphs",
                         "--browsers", engine.name, "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("not exported: 1 label with characters an XML document cannot carry\n"
                       "  drawlist[2]: \"\\u{1b}[1mbold\" holds U+001B\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(std::string("readers svg_reader, ") + engine.name + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::string("scale 1, free, ") + engine.name + ": "), std::string::npos) << r.out;

  simdjson::dom::parser parser;
  const simdjson::dom::element root = parse(parser, out / "drift.json");
  EXPECT_EQ(std::string_view(root["settings"]["readers"].at(1).get_string()), engine.name);
  EXPECT_TRUE(std::string_view(root["settings"]["reader_versions"].at(1).get_string()).starts_with(engine.version_prefix));
  const auto scale = root["scales"].at(0);
  for (const auto mode : scale["modes"].get_array()) {
    const auto against = mode["readers"].at(1)["against_svg_reader"];
    EXPECT_GT(uint64_t(against["characters"]), 1000u);
    if (engine.document_apart >= 0) {
      EXPECT_LE(double(against["px"]["max"]), engine.document_apart) << std::string_view(mode["mode"]);
    }
  }
  std::size_t checked = 0;
  for (const auto row : scale["rows"].get_array()) {
    const std::string_view text = row["text"].get_string();
    if (text != "office" && text != "AVAV Wave") continue;
    for (const auto mode : row["modes"].get_array()) {
      const auto ours = mode["readers"].at(0)["x"];
      const auto theirs = mode["readers"].at(1)["x"];
      ASSERT_EQ(theirs.get_array().size(), row["painter_x"].get_array().size());
      for (std::size_t i = 0; i < theirs.get_array().size(); ++i) {
        ASSERT_FALSE(theirs.at(i).is_null()) << text << " char " << i;
        const bool shared = engine.ligature_shared && i > 0 && double(theirs.at(i)) == double(theirs.at(i - 1));
        if (!ours.at(i).is_null() && !shared) {
          EXPECT_NEAR(double(theirs.at(i)), double(ours.at(i)), engine.row_apart) << text << " char " << i;
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 2u * (6 + 9));
}

// Every engine lays the documents out the same with font subsets as with the whole fonts: a
// ligature, kerning pairs, marks composed and stacked, Arabic joining and lam-alef, over a chain of
// the variable Roboto (pinned in the subset) and DejaVu Sans.
TEST_P(BrowserEngines, LayTheSubsetsOutAsTheWholeFonts) {
  const Engine& engine = GetParam();
  for (const char* program : engine.programs) {
    if (!browser_driver::find_program(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh)";
  }
  if (!fs::exists(DEJAVU)) GTEST_SKIP() << DEJAVU << " is not installed (fonts-dejavu-core)";
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "hard.json";
  write_file(drawlist, drawlist_of({"office affinity", "AVAV To Wave", "e\u0301 a\u0323\u0302 n\u0303",
                                    "\u0644\u0627 \u0627\u0644\u0633\u0644\u0627\u0645 \u0645\u0631\u062d\u0628\u0627"}));
  std::vector<std::vector<std::string>> positions;
  for (const char* embed : {"subset", "whole"}) {
    const fs::path out = dir.path() / embed;
    const Outcome r = run({"--drawlist", drawlist.string(), "--font", "embedded", "--font", DEJAVU, "--embed", embed,
                           "--scales", "1,3", "--modes", "free,pinned", "--browsers", engine.name, "--out", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    simdjson::dom::parser parser;
    const simdjson::dom::element root = parse(parser, out / "drift.json");
    std::vector<std::string> xs;
    for (const auto scale : root["scales"].get_array()) {
      for (const auto row : scale["rows"].get_array()) {
        for (const auto mode : row["modes"].get_array()) {
          for (const auto reader : mode["readers"].get_array()) xs.push_back(simdjson::minify(reader["x"]));
        }
      }
    }
    positions.push_back(std::move(xs));
  }
  EXPECT_EQ(positions[0], positions[1]);
}

// Mode glyphs: every engine puts each character where the painter did, and so does the SVG
// reader, exactly. Each label needs a part of the document in some engine: without it that engine
// moves characters (named with the case). A font with Hebrew and Arabic, so that right-to-left
// text is shaped, not drawn as missing. The later characters of a cluster (a mark after its base)
// are left out: engines place a cluster whole, and only what follows it is checked.
TEST_P(BrowserEngines, PutEveryCharacterOfModeGlyphsWhereThePainterDid) {
  const Engine& engine = GetParam();
  for (const char* program : engine.programs) {
    if (!browser_driver::find_program(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh)";
  }
  if (!fs::exists(DEJAVU)) GTEST_SKIP() << DEJAVU << " is not installed (fonts-dejavu-core)";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> cluster_later;  // not checked
  };
  const std::vector<Case> cases = {
      {"a ligature: Firefox places the characters of its ffi at the ligature's x unless ligatures are off", "office", {}},
      {"Hebrew: WebKitGTK reorders a right-to-left run over the positions unless bidi is overridden",
       "abc \u05e9\u05dc\u05d5\u05dd", {}},
      {"Arabic laid out left to right: Firefox forms the required lam-alef of alef, lam unless rlig is off",
       "\u0627\u0644\u062f\u0627\u0631 abc", {}},
      {"an astral character inside Latin: Firefox takes an x per UTF-16 code unit unless it has a list of its own",
       "a\U0001F600bc", {}},
      {"the same with a surrogate pair first, before Latin", "\U0001F30A Ocean", {}},
      {"a base and its mark: Firefox gives the mark the cluster's place; nothing after it moves", "Sa\u0303o Paulo", {2}},
  };
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "glyphs.json";
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.text);
  write_file(drawlist, drawlist_of(texts));
  const fs::path out = dir.path() / "out";
  const Outcome r = run({"--drawlist", drawlist.string(), "--font", DEJAVU, "--scales", "1", "--modes", "glyphs",
                         "--browsers", engine.name, "--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;

  simdjson::dom::parser parser;
  const simdjson::dom::element root = parse(parser, out / "drift.json");
  const auto rows = root["scales"].at(0)["rows"].get_array();
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const auto row = rows.at(k);
    ASSERT_EQ(std::string_view(row["text"].get_string()), c.text) << c.name;
    const auto painter = row["painter_x"];
    const auto ours = row["modes"].at(0)["readers"].at(0)["x"];
    const auto theirs = row["modes"].at(0)["readers"].at(1)["x"];
    for (std::size_t i = 0; i < painter.get_array().size(); ++i) {
      if (std::find(c.cluster_later.begin(), c.cluster_later.end(), i) != c.cluster_later.end()) continue;
      ASSERT_FALSE(ours.at(i).is_null() || theirs.at(i).is_null()) << c.name << ", char " << i;
      EXPECT_EQ(double(ours.at(i)), double(painter.at(i))) << c.name << ", char " << i;
      EXPECT_NEAR(double(theirs.at(i)), double(painter.at(i)), 0.1) << c.name << ", char " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(T2ExploreProcess, BrowserEngines,
                         testing::Values(Engine{"chromium", {"chromium"}, "Chrome/", 0.05, 0.05, false},
                                         Engine{"firefox", {"firefox-esr"}, "Firefox/", 0.1, -1, true},
                                         Engine{"webkit", {"WebKitWebDriver", "Xvfb"}, "WebKitGTK/", 3.0, -1, false}),
                         [](const testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

TEST(T2ExploreProcess, AFailedOrInterruptedRunLeavesTheEarlierOutputAsItWas) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path drawlist = dir.path() / "small.json";
  write_file(drawlist, drawlist_of({"Hello"}));
  const fs::path out = dir.path() / "out";
  const Outcome first = run({"--drawlist", drawlist.string(), "--scales", "1", "--modes", "free", "--out", out.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto earlier = snapshot(out);
  ASSERT_EQ(earlier.size(), 3u);  // drift.json, index.html, documents/scale1_free.svg

  // A draw list that fails.
  write_file(dir.path() / "bad.json", "[{\"Text\": 5}]");
  const Outcome failed = run({"--drawlist", (dir.path() / "bad.json").string(), "--out", out.string()});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(snapshot(out), earlier);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"bad.json", "out", "small.json"}));

  // A signal while the world list is measured: the hidden folder goes, the output stays.
  RunningProgram world(T2_EXPLORE, {"--out", out.string()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool building = false;
  while (!building && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : names_in(dir.path())) building = building || name.rfind(".out.t2_explore-", 0) == 0;
    if (!building) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(building);
  world.signal(SIGTERM);
  const Outcome interrupted = world.finish();
  EXPECT_EQ(interrupted.status, 128 + SIGTERM) << interrupted.err;
  EXPECT_EQ(interrupted.err, "t2_explore: interrupted; " + out.string() + " is as it was\n");
  EXPECT_EQ(snapshot(out), earlier);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"bad.json", "out", "small.json"}));

  // A run that succeeds replaces the earlier output whole.
  const Outcome second = run({"--drawlist", drawlist.string(), "--scales", "2", "--modes", "glyphs", "--out", out.string()});
  ASSERT_EQ(second.status, 0) << second.err;
  const auto replaced = snapshot(out);
  EXPECT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced.count("documents/scale2_glyphs.svg"), 1u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"bad.json", "out", "small.json"}));
}

TEST(T2ExploreProcess, TheWorldListByDefaultAndGlyphsDriftLessThanFree) {
  const browser_driver::TempDir dir = temp_dir();
  const fs::path out = dir.path() / "out";
  const Outcome r = run({"--out", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The world list's labels and the samples, as in t2_drift.
  EXPECT_NE(r.out.find("\nt2_explore: 3796 labels, 3561 from "), std::string::npos) << r.out.substr(0, 400);
  EXPECT_NE(r.out.find("tools/tessellation-bench/drawlist_world.json and 235 samples, readers svg_reader\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("NaN"), std::string::npos);
  for (const char* scale : {"1", "4", "8"}) {
    for (const char* mode : {"free", "pinned", "glyphs"}) {
      const std::string name = std::string("scale") + scale + "_" + mode + ".svg";
      EXPECT_TRUE(fs::is_regular_file(out / "documents" / name)) << name;
      EXPECT_NE(r.out.find(std::string("scale ") + scale + ", " + mode + ", svg_reader: "), std::string::npos) << name;
    }
  }

  EXPECT_NE(r.out.find("wrote " + out.string() + ": drift.json ("), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(out / "index.html"));  // its contents: report_page_test.cpp

  simdjson::dom::parser parser;
  const simdjson::dom::element root = parse(parser, out / "drift.json");
  std::vector<double> scales;
  for (const auto s : root["settings"]["scales"].get_array()) scales.push_back(double(s));
  EXPECT_EQ(scales, (std::vector<double>{1, 4, 8}));
  for (const auto scale : root["scales"].get_array()) {
    // modes in run order: free, pinned, glyphs
    const auto free = scale["modes"].at(0)["readers"].at(0)["overall"]["px"];
    const auto glyphs = scale["modes"].at(2)["readers"].at(0)["overall"]["px"];
    EXPECT_EQ(std::string_view(scale["modes"].at(2)["mode"].get_string()), "glyphs");
    for (const char* stat : {"mean", "p90", "p99", "max"}) {
      EXPECT_LT(double(glyphs[stat]), double(free[stat])) << "scale " << double(scale["scale"]) << " " << stat;
    }
    EXPECT_EQ(scale["rows"].get_array().size(), uint64_t(scale["modes"].at(0)["readers"].at(0)["overall"]["rows"]));
  }

  // The free and pinned documents carry t2_drift's figures: those it prints for the world list.
  const Outcome drift = test_support::run_program(T2_DRIFT);
  ASSERT_EQ(drift.status, 0) << drift.err;
  std::size_t lines = 0;
  for (const auto scale : root["scales"].get_array()) {
    for (const auto mode : scale["modes"].get_array()) {
      const std::string_view name = mode["mode"].get_string();
      const auto t = mode["t2_drift"];
      if (name == "glyphs") {
        EXPECT_EQ(t.error(), simdjson::NO_SUCH_FIELD);
        continue;
      }
      char line[256];
      std::snprintf(line, sizeof line,
                    "%s: %llu rows, %llu glyphs; drift max %.3f px (%.4f em), mean %.4f px; %llu ligature clusters; "
                    "%llu rows unmatched\n",
                    name == "free" ? "Free" : "Pinned", static_cast<unsigned long long>(uint64_t(t["rows"])),
                    static_cast<unsigned long long>(uint64_t(t["glyphs"])), double(t["max_px"]), double(t["max_em"]),
                    double(t["mean_px"]), static_cast<unsigned long long>(uint64_t(t["ligature_clusters"])),
                    static_cast<unsigned long long>(uint64_t(t["unmatched_rows"])));
      EXPECT_NE(drift.out.find(line), std::string::npos) << line << "not in t2_drift's report:\n" << drift.out;
      ++lines;
    }
  }
  EXPECT_EQ(lines, 6u);
}

}  // namespace
