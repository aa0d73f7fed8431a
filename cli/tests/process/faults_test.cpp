// The command under faults: bad bar files, outputs that cannot be written, a full disk, a library path that
// is no library. Each run must end with status 1 and one clear message, print nothing on standard
// output, leave no file behind, and leave the output of an earlier run as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "command_process.h"

namespace {

namespace fs = std::filesystem;
using command_process::Outcome;
using command_process::read_file;
using command_process::write_file;

const std::string earlier_output = "date,A1\n2004-08-19,100.34\n";

// A directory of its own for each test: work/ is where the command writes, with the output of an earlier
// run in work/out.csv.
class HostFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = command_process::make_scratch("barlines-faults");
    write_file(output(), earlier_output);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path work() const { return root_ / "work"; }
  fs::path output() const { return work() / "out.csv"; }
  fs::path file(const std::string& name) const { return root_ / name; }

  // Runs the command with `args` after the library option; `file_size_limit` as in command_process::start.
  Outcome run(std::vector<std::string> args, rlim_t file_size_limit = RLIM_INFINITY,
              const std::string& library = BARLINES_LIBRARY) const {
    args.insert(args.begin(), {BARLINES_COMMAND, "--lib", library});
    return command_process::run(args, root_, file_size_limit);
  }

  // The run failed cleanly: status 1, nothing on standard output, one line on standard error that
  // says `what`, and work/ holds the earlier output alone, unchanged.
  void expect_clean_failure(const Outcome& o, const std::string& what) const {
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("barlines: ")) << o.err;
    EXPECT_NE(o.err.find(what), std::string::npos) << "expected \"" << what << "\" in: " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(command_process::entries(work()), std::set<std::string>{"out.csv"});
    EXPECT_EQ(read_file(output()), earlier_output);
  }

  fs::path root_;
};

const std::string good_bars = read_file(BARLINES_SAMPLE_BARS);

// Bar files that are not what they should be, each with the words its message must hold.
struct BadBars {
  const char* name;
  std::string text;
  std::string what;
};

// The sample cut short after `lines` whole lines and `more` characters of the next.
std::string cut_bars(int lines, size_t more) {
  size_t end = 0;
  for (int k = 0; k < lines; ++k) end = good_bars.find('\n', end) + 1;
  return good_bars.substr(0, end + more);
}

const BadBars bad_bars[] = {
    {"empty", "", "the file is empty"},
    {"truncated_in_a_line", cut_bars(11, 25), "bars.csv:12:"},
    {"truncated_in_a_quote", "date,open,high,low,close\n\"2004-08-19,1,2", "a quoted field is never closed"},
    {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20) + std::string(3000, '\xff'),
     "bars.csv: not a text file"},
    {"junk_without_line_breaks", std::string(100000, 'x'), "a line of more than 64 KiB"},
};

void PrintTo(const BadBars& b, std::ostream* os) { *os << b.name; }

class BadBarsFile : public HostFaults, public ::testing::WithParamInterface<BadBars> {};

TEST_P(BadBarsFile, GivesItsErrorAndWritesNothing) {
  const fs::path bars = file("bars.csv");
  write_file(bars, GetParam().text);
  expect_clean_failure(run({"A1", "--bars", bars, "-o", output()}), GetParam().what);
  // Without -o the lines would go to standard output: nothing of them may appear there either.
  const Outcome to_stdout = run({"A1", "--bars", bars});
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_EQ(to_stdout.out, "");
}

INSTANTIATE_TEST_SUITE_P(, BadBarsFile, ::testing::ValuesIn(bad_bars),
                         [](const auto& info) { return std::string(info.param.name); });

// A gigabyte of zero bytes, as a sparse file: refused from its first bytes, without reading it all.
TEST_F(HostFaults, GigabyteOfJunk) {
  const fs::path bars = file("junk.csv");
  {
    std::ofstream(bars).flush();
  }
  fs::resize_file(bars, 1u << 30);
  expect_clean_failure(run({"A1", "--bars", bars, "-o", output()}), "junk.csv: not a text file");
}

TEST_F(HostFaults, OutputDirectoryMissing) {
  write_file(file("bars.csv"), good_bars);
  const fs::path target = work() / "missing" / "out.csv";
  expect_clean_failure(run({"A1", "--bars", file("bars.csv"), "-o", target}), "cannot write " + target.string());
}

TEST_F(HostFaults, OutputBelowAFile) {
  write_file(file("bars.csv"), good_bars);
  const fs::path target = output() / "out.csv";
  expect_clean_failure(run({"A1", "--bars", file("bars.csv"), "-o", target}), "cannot write " + target.string());
}

// The disk fills up while the output is written: the earlier output stays as it was.
TEST_F(HostFaults, DiskFull) {
  write_file(file("bars.csv"), good_bars);
  expect_clean_failure(run({"A1", "MYMACLOSE(5)", "--bars", file("bars.csv"), "-o", output()}, 16384),
                       "cannot write " + output().string());
}

// Room for the lines (18 kB) but not for the chart (57 kB): the lines, ready first, are not kept either.
TEST_F(HostFaults, DiskFullForTheChart) {
  write_file(file("bars.csv"), good_bars);
  const fs::path chart = work() / "chart.svg";
  expect_clean_failure(run({"A1", "--bars", file("bars.csv"), "-o", output(), "--chart", chart}, 32768),
                       "cannot write " + chart.string());
}

// A bar file that another program truncates while it is read (mapped): one line that says so, not SIGBUS,
// and nothing written; read as a file and as standard input. The truncation comes as soon as the file
// shows among the run's mappings; a run that ended first is tried again.
TEST_F(HostFaults, BarFileShrinksWhileRead) {
  const fs::path bars = file("large.csv");
  const std::string text = command_process::large_bars(2000000);
  for (const bool standard_input : {false, true}) {
    SCOPED_TRACE(standard_input ? "standard input" : "a file");
    int status = 0;
    for (int attempt = 0; attempt < 3 && status == 0; ++attempt) {
      write_file(bars, text);
      const std::vector<std::string> args{BARLINES_COMMAND, "--lib", BARLINES_LIBRARY, "A1",  "--bars",
                                          standard_input ? "-" : bars.string(), "-o", output()};
      const pid_t child = command_process::start(args, file("stdout"), file("stderr"), RLIM_INFINITY,
                                              command_process::Output::truncate, standard_input ? bars : "/dev/null");
      const fs::path maps = "/proc/" + std::to_string(child) + "/maps";
      while (read_file(maps).find(bars.string()) == std::string::npos && command_process::running(child)) usleep(200);
      fs::resize_file(bars, 4096 * 3 + 100);
      status = command_process::wait_for(child);
    }
    expect_clean_failure({status, read_file(file("stdout")), read_file(file("stderr"))},
                         "the file shrank while it was read");
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BARLINES_SANITIZED 1
#endif
#endif

// Limits on the address space from too small for anything to enough: each run either writes its output
// whole or fails with one line that says it ran out of memory, never std::bad_alloc, nor an abort from a
// thread that could not start. (A sanitizer's runtime needs more address space than such limits leave.)
TEST_F(HostFaults, MemoryLimits) {
#ifdef BARLINES_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime does not run under a limit on the address space";
#endif
  const fs::path bars = file("large.csv");
  write_file(bars, command_process::large_bars(300000));
  int refused = 0;
  for (const int megabytes : {30, 50, 80, 120, 200, 300, 400, 600}) {
    SCOPED_TRACE(megabytes);
    const std::string command = "ulimit -v " + std::to_string(megabytes * 1024) + "; exec '" + BARLINES_COMMAND +
                                "' --lib '" + BARLINES_LIBRARY + "' A1 --bars '" + bars.string() + "' -o '" +
                                output().string() + "' -j 8";
    const Outcome o = command_process::run({"/bin/sh", "-c", command}, root_);
    if (o.status == 0) {
      EXPECT_NE(read_file(output()), earlier_output);
      write_file(output(), earlier_output);
      continue;
    }
    ++refused;
    expect_clean_failure(o, "barlines: out of memory reading " + bars.string() + " (");
  }
  EXPECT_GT(refused, 0) << "no limit was too small";
}

// A file whose size says 0 but that holds text, as those of /proc do, is read for what it holds.
TEST_F(HostFaults, FileOfNoSizeIsRead) {
  expect_clean_failure(run({"A1", "--bars", "/proc/self/status", "-o", output()}), "/proc/self/status:1:");
}

// A gzip file that inflates to far more than the disk of its temporary file can spare (a small tmpfs
// mounted here as TMPDIR; skipped where none can be mounted): refused once the text would take half its
// free space, so that the disk is never filled; and with no temporary file to be had, held in memory.
TEST_F(HostFaults, InflatedTextBoundedByTheFreeSpace) {
  const fs::path small = file("small"), bars = file("bars.csv");
  fs::create_directory(small);
  if (std::system(("mount -t tmpfs -o size=4m tmpfs '" + small.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string text = "date,open,high,low,close\n";
  while (text.size() < (12u << 20)) text += good_bars.substr(good_bars.find('\n') + 1);
  write_file(bars, text);
  ASSERT_EQ(std::system(("gzip '" + bars.string() + "'").c_str()), 0);
  const auto with_temporaries_in = [&](const fs::path& directory) {
    return command_process::run({"/usr/bin/env", "TMPDIR=" + directory.string(), BARLINES_COMMAND, "--lib",
                                 BARLINES_LIBRARY, "A1", "--bars", bars.string() + ".gz", "-o", output()},
                                root_);
  };
  expect_clean_failure(with_temporaries_in(small), "more than half the free space of " + small.string());
  EXPECT_TRUE(command_process::entries(small).empty());
  EXPECT_EQ(std::system(("umount '" + small.string() + "'").c_str()), 0);
  // No temporary file: the text held in memory, refused by the reader as any file of bars that repeat.
  expect_clean_failure(with_temporaries_in(file("missing")), "bars.csv.gz:");
}

// Library paths that lead to no library, or to one without the exports.
TEST_F(HostFaults, LibraryPathThatIsNoLibrary) {
  write_file(file("bars.csv"), good_bars);
  write_file(file("text.so"), "not a shared library\n");
  // A text file, a directory, an executable, and a library that lacks the export.
  const std::pair<std::string, std::string> cases[] = {
      {file("text.so"), "cannot load the library"},
      {root_.string(), "cannot load the library"},
      {BARLINES_COMMAND, "cannot load the library"},
      {BARLINES_STUB_LIBRARY, "lacks the export A9"},
  };
  for (const auto& [library, what] : cases) {
    SCOPED_TRACE(library);
    expect_clean_failure(run({"A9(A1, 3)", "--bars", file("bars.csv"), "-o", output()}, RLIM_INFINITY, library), what);
  }
}

// A line nested deeper than anyone writes (near the longest argument a command line takes): refused
// with a message, not a crash.
TEST_F(HostFaults, DeeplyNestedLine) {
  std::string line;
  for (int k = 0; k < 40000; ++k) line += "A8(";
  write_file(file("bars.csv"), good_bars);
  expect_clean_failure(run({line, "--bars", file("bars.csv"), "-o", output()}), "nested");
}

}  // namespace
