// Destinations told apart by what they are, not by how they are spelled: a run that would write two
// outputs into one file, or an output over a file it reads, is refused with nothing written, whatever
// links, hard links, "." and ".." or descriptor names lead there; a name of a descriptor of the command
// (/proc/self/fd/1, reached through links made here, never the machine's own /dev/stdout) is written
// through, so that a file appended to stays appended to; the directory mode follows the request, not
// the count of series; and a closed standard error takes no output's place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include "command_process.h"

namespace {

namespace fs = std::filesystem;
using command_process::entries;
using command_process::Outcome;
using command_process::read_file;
using command_process::write_file;

const std::string two_tickers =
    "date,ticker,open,high,low,close\n"
    "2024-01-02,AAA,10,12,9,11\n2024-01-03,AAA,11,13,10,12\n"
    "2024-01-02,BBB,20,22,19,21\n2024-01-03,BBB,21,23,20,22\n";
const std::string one_ticker =
    "date,ticker,open,high,low,close\n2024-01-02,AAA,10,12,9,11\n2024-01-03,AAA,11,13,10,12\n";

class Destinations : public ::testing::Test {
 protected:
  void SetUp() override { root_ = command_process::make_scratch("barlines-destinations"); }
  void TearDown() override { fs::remove_all(root_); }

  fs::path work() const { return root_ / "work"; }

  // "W/" at the start of an argument stands for the work directory; the library's option comes first
  // unless the arguments give their own.
  std::vector<std::string> command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{BARLINES_COMMAND};
    if (std::find(args.begin(), args.end(), "--lib") == args.end()) argv.insert(argv.end(), {"--lib", BARLINES_LIBRARY});
    for (const std::string& arg : args) argv.push_back(arg.starts_with("W/") ? (work() / arg.substr(2)).string() : arg);
    return argv;
  }
  Outcome run(const std::vector<std::string>& args) const { return command_process::run(command(args), root_); }

  fs::path root_;
};

// Every entry below `directory`: its kind and its bytes, or where a link leads.
std::map<std::string, std::string> snapshot(const fs::path& directory) {
  std::map<std::string, std::string> state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = entry.path().lexically_relative(directory).string();
    if (entry.is_symlink())
      state[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      state[name] = "directory";
    else
      state[name] = read_file(entry.path());
  }
  return state;
}

// Equal texts, or where they part (the whole texts are long).
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  const size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  return ::testing::AssertionFailure() << got.size() << " bytes, not " << want.size() << "; they part at byte " << at
                                       << ": \"" << got.substr(at, 40) << "\" instead of \"" << want.substr(at, 40) << "\"";
}

struct Refusal {
  const char* name;
  std::function<void(const fs::path&)> make;  // the files and links of the case, in the work directory
  std::vector<std::string> args;
  std::string message;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal refusals[] = {
    {"by_over_the_file_it_splits",
     [](const fs::path& w) {
       fs::create_directory(w / "d");
       write_file(w / "d" / "AAA.csv", two_tickers);
     },
     {"A1", "--bars", "W/d/AAA.csv", "--by", "ticker", "-o", "W/d"},
     "AAA.csv is a bar file: it would be overwritten"},
    {"by_over_the_file_it_splits_spelled_otherwise",
     [](const fs::path& w) {
       fs::create_directories(w / "d" / "sub");
       write_file(w / "d" / "AAA.csv", two_tickers);
     },
     {"A1", "--bars", "W/d/AAA.csv", "--by", "ticker", "-o", "W/d/sub/.."},
     "is the bar file"},
    {"lines_and_chart_through_a_dangling_link", [](const fs::path& w) { fs::create_symlink("x.csv", w / "xl.csv"); },
     {"A1", "-o", "W/x.csv", "--chart", "W/xl.csv"}, "are one file"},
    {"lines_and_chart_as_two_hard_links",
     [](const fs::path& w) {
       write_file(w / "out.csv", "old\n");
       fs::create_hard_link(w / "out.csv", w / "out.svg");
     },
     {"A1", "-o", "W/out.csv", "--chart", "W/out.svg"}, "are one file"},
    {"lines_over_a_hard_link_of_the_bars",
     [](const fs::path& w) {
       write_file(w / "bars.csv", one_ticker);
       fs::create_hard_link(w / "bars.csv", w / "out.csv");
     },
     {"A1", "--bars", "W/bars.csv", "-o", "W/out.csv"}, "is the bar file"},
    {"lines_over_a_link_to_the_bars",
     [](const fs::path& w) {
       write_file(w / "bars.csv", one_ticker);
       fs::create_symlink("bars.csv", w / "out.csv");
     },
     {"A1", "--bars", "W/bars.csv", "-o", "W/out.csv"}, "is the bar file"},
    {"lines_and_chart_spelled_with_dots", [](const fs::path& w) { fs::create_directory(w / "sub"); },
     {"A1", "-o", "W/sub/../o.csv", "--chart", "W/./o.csv"}, "are one file"},
    {"standard_output_and_a_link_to_its_descriptor",
     [](const fs::path& w) { fs::create_symlink("/proc/self/fd/1", w / "so"); }, {"A1", "--chart", "W/so"},
     "are one file"},
    {"one_bar_file_given_twice",
     [](const fs::path& w) { write_file(w / "bars.csv", one_ticker); },
     {"A1", "--bars", "W/bars.csv", "W/./bars.csv", "-o", "W/out"}, "the same file as"},
    {"lines_over_the_formula_file", [](const fs::path& w) { write_file(w / "trend.formulas", "fast = A1\n"); },
     {"--formulas", "W/trend.formulas", "-o", "W/./trend.formulas"}, "is the formula file"},
    {"lines_over_a_copy_of_the_library_it_loads",
     [](const fs::path& w) { fs::copy_file(BARLINES_LIBRARY, w / "library.so"); },
     {"A1", "--lib", "W/library.so", "-o", "W/library.so"}, "library.so is a library: it would be overwritten"},
    {"a_descriptor_open_for_reading", [](const fs::path& w) { fs::create_symlink("/proc/self/fd/0", w / "in"); },
     {"A1", "-o", "W/in"}, "open for reading only"},
};

class Refused : public Destinations, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, WithNothingWritten) {
  GetParam().make(work());
  const auto before = snapshot(work());
  const Outcome o = run(GetParam().args);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find(GetParam().message), std::string::npos) << "expected \"" << GetParam().message << "\" in: " << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(snapshot(work()), before);
}

INSTANTIATE_TEST_SUITE_P(, Refused, ::testing::ValuesIn(refusals), [](const auto& info) { return std::string(info.param.name); });

// Names of standard output and error, each a link made here: the descriptor is written through, so the
// file it is appended to keeps what it held and stays the same file; by a whole run, and by --follow
// (whose rows, opened by the name and truncated, would have emptied it).
TEST_F(Destinations, DescriptorNamesAreWrittenThrough) {
  const std::string sample = read_file(BARLINES_SAMPLE_BARS);
  write_file(root_ / "bars.csv", sample.substr(0, sample.find("2004-09-17")));
  struct Run {
    const char* name;
    std::vector<std::string> args;
    fs::path in;
  };
  const Run runs[] = {{"a whole run", {"A1"}, "/dev/null"}, {"--follow", {"--follow", "A1", "--bars", "-"}, root_ / "bars.csv"}};
  const std::pair<const char*, int> links[] = {
      {"/proc/self/fd/1", 1}, {"/dev/fd/1", 1}, {"/proc/thread-self/fd/1", 1}, {"/proc/self/fd/2", 2}};
  for (const Run& run : runs) {
    const auto start = [&](std::vector<std::string> args, const fs::path& out, const fs::path& err) {
      args.insert(args.begin(), run.args.begin(), run.args.end());
      return command_process::wait_for(
          command_process::start(command(args), out, err, RLIM_INFINITY, command_process::Output::append, run.in));
    };
    fs::remove(root_ / "stdout");
    ASSERT_EQ(start({}, root_ / "stdout", root_ / "stderr"), 0) << run.name;
    const std::string lines = read_file(root_ / "stdout");
    ASSERT_FALSE(lines.empty());
    for (const auto& [target, descriptor] : links) {
      SCOPED_TRACE(std::string(run.name) + " to " + target);
      fs::remove_all(work());
      fs::create_directory(work());
      fs::create_symlink(target, work() / "alias");
      const fs::path log = root_ / "log.txt";
      write_file(log, "log\n");
      struct stat before;
      ASSERT_EQ(stat(log.c_str(), &before), 0);
      fs::remove(root_ / "stdout");
      const fs::path out = descriptor == 1 ? log : root_ / "stdout", err = descriptor == 2 ? log : root_ / "stderr";
      EXPECT_EQ(start({"-o", "W/alias"}, out, err), 0) << read_file(root_ / "stderr");
      EXPECT_TRUE(same_text(read_file(log), "log\n" + lines));
      struct stat after;
      ASSERT_EQ(stat(log.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_TRUE(fs::is_symlink(work() / "alias"));
      EXPECT_EQ(entries(work()), std::set<std::string>{"alias"});
    }
  }
}

// One series, or one bar file, still writes into a directory when --by, a --bars directory or a name
// ending in / asks for one; a missing directory is made.
TEST_F(Destinations, DirectoryModeFollowsTheRequest) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> made;  // below the work directory
  };
  const Case cases[] = {
      {"by_of_one_series", {"A1", "--bars", "W/in/one.csv", "--by", "ticker", "-o", "W/out"}, {"out/AAA.csv"}},
      {"bars_directory_of_one_file", {"A1", "--bars", "W/in", "-o", "W/out", "--chart", "W/charts"},
       {"out/one.csv", "charts/one.svg"}},
      {"names_ending_in_a_slash", {"A1", "--bars", "W/in/one.csv", "-o", "W/out/", "--chart", "W/charts/"},
       {"out/one.csv", "charts/one.svg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    fs::create_directories(work() / "in");
    write_file(work() / "in" / "one.csv", one_ticker);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.status, 0) << o.err;
    for (const std::string& made : c.made) {
      const fs::path path = work() / made;
      EXPECT_TRUE(fs::is_directory(path.parent_path())) << made;
      EXPECT_TRUE(fs::is_regular_file(path)) << made;
      EXPECT_EQ(entries(path.parent_path()), std::set<std::string>{path.filename()});
    }
  }
  // A directory is asked for where there is none to give.
  write_file(work() / "file", "old\n");
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"A1", "--bars", "W/in/one.csv", "--by", "ticker"}, "the series of --by ticker: -o must name a directory"},
      {{"A1", "--bars", "W/in", "--chart", "-", "-o", "W/out2"}, "--chart must name a directory"},
      {{"A1", "--bars", "W/in/one.csv", "-o", "W/file/"}, "a file, not a directory"},
  };
  for (const auto& [args, message] : refused) {
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
  }
  EXPECT_EQ(read_file(work() / "file"), "old\n");
  EXPECT_FALSE(fs::exists(work() / "out2"));
}

// Standard error closed at the start (`2>&-`): the notes of a run that has some (every --by run has one)
// go nowhere, not into the output that would otherwise take its descriptor.
TEST_F(Destinations, ClosedStandardErrorTakesNoOutputsPlace) {
  write_file(root_ / "two.csv", two_tickers);
  const std::vector<std::string> args = command({"A1", "--bars", root_ / "two.csv", "--by", "ticker", "-o", "W/out"});
  ASSERT_EQ(command_process::run(args, root_).status, 0);
  const auto lines = snapshot(work());
  ASSERT_EQ(lines.size(), 3u);
  fs::remove_all(work() / "out");
  EXPECT_EQ(command_process::wait_for(command_process::start(args, root_ / "stdout", "")), 0);
  EXPECT_EQ(snapshot(work()), lines);
}

}  // namespace
