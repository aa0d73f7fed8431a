// The command's load stays bounded whatever it is given: standard output to a pipe holds no copy of the
// text, more threads than cores hold no more memory, lone carriage returns end lines as cheaply as line
// feeds, a file that opens with many blank lines reserves no more than its rows, and a hundred thousand
// lines in one call cost memory and time in proportion. Memory is the child's peak resident size, or a
// limit on its address space (ulimit -v); the sanitizers' builds, whose memory is their own, skip these.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "command_process.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BARLINES_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BARLINES_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using command_process::read_file;
using command_process::write_file;

// The child's peak includes what it shared with the test before it started the command: the tests hold
// no large text in memory while one runs, and compare outputs by their files.
bool same_file(const fs::path& a, const fs::path& b) { return read_file(a) == read_file(b); }

struct Finished {
  int status;
  long peak_kib;  // the child's peak resident size
};

// Runs the command on `arguments` with its standard output to `out`, to its end.
Finished run_command(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err) {
  std::vector<std::string> argv{BARLINES_COMMAND};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t child = command_process::start(argv, out, err);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

class BoundedLoad : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef BARLINES_SANITIZED
    GTEST_SKIP() << "memory measured on the plain build only";
#endif
    root_ = command_process::make_scratch("barlines-load");
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  fs::path file(const std::string& name) const { return root_ / name; }

  // The command's peak memory writing the lines of `bars` to a file.
  Finished to_file(const fs::path& bars, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--bars", bars.string(), "-o", file("out.csv").string()});
    return run_command(options, file("stdout"), file("stderr"));
  }

  // Under a limit of `kib` on its address space, through the shell's ulimit -v.
  Finished limited(size_t kib, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", BARLINES_COMMAND};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const int status = command_process::wait_for(command_process::start(argv, file("stdout"), file("stderr")));
    return {status, 0};
  }

  fs::path root_;
};

TEST_F(BoundedLoad, StandardOutputToAPipeIsStreamedNotHeld) {
  write_file(file("bars.csv"), command_process::large_bars(1'000'000));
  // On two threads, whose few buffers leave the text's own memory to tell.
  const Finished to_a_file = to_file(file("bars.csv"), {"-j", "2"});
  ASSERT_EQ(to_a_file.status, 0) << read_file(file("stderr"));
  // A pipe the test drains into a file as the command writes it.
  ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
  std::thread reader([&] { std::ofstream(file("piped.csv"), std::ios::binary) << std::ifstream(file("pipe"), std::ios::binary).rdbuf(); });
  const Finished to_a_pipe = run_command({"--bars", file("bars.csv").string(), "-j", "2"}, file("pipe"), file("stderr"));
  reader.join();
  ASSERT_EQ(to_a_pipe.status, 0) << read_file(file("stderr"));
  EXPECT_TRUE(same_file(file("piped.csv"), file("out.csv")));
  // Holding the text costs memory in proportion to it (75 MB); streaming it, no more than a file does.
  const long text_kib = static_cast<long>(fs::file_size(file("out.csv")) / 1024);
  EXPECT_LT(to_a_pipe.peak_kib, to_a_file.peak_kib + text_kib / 4)
      << "to a file " << to_a_file.peak_kib << " KiB, to a pipe " << to_a_pipe.peak_kib << " KiB";
}

TEST_F(BoundedLoad, ThreadsBeyondTheCoresHoldNoMoreMemory) {
  write_file(file("bars.csv"), command_process::large_bars(1'000'000));
  const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  const Finished on_the_cores = to_file(file("bars.csv"), {"-j", cores});
  const Finished beyond = to_file(file("bars.csv"), {"-j", "1000"});
  ASSERT_EQ(on_the_cores.status, 0);
  ASSERT_EQ(beyond.status, 0) << read_file(file("stderr"));
  EXPECT_LT(beyond.peak_kib, on_the_cores.peak_kib * 3 / 2)
      << "-j " << cores << ": " << on_the_cores.peak_kib << " KiB, -j 1000: " << beyond.peak_kib << " KiB";
}

TEST_F(BoundedLoad, LoneCarriageReturnsCostWhatLineFeedsCost) {
  {
    std::string text = command_process::large_bars(1'000'000);
    write_file(file("lf.csv"), text);
    std::replace(text.begin(), text.end(), '\n', '\r');
    write_file(file("cr.csv"), text);
  }
  // On two threads, where a file is read in several stretches whose pages are given back.
  const Finished lf = to_file(file("lf.csv"), {"-j", "2"});
  fs::rename(file("out.csv"), file("lf-out.csv"));
  const Finished cr = to_file(file("cr.csv"), {"-j", "2"});
  ASSERT_EQ(lf.status, 0);
  ASSERT_EQ(cr.status, 0) << read_file(file("stderr"));
  EXPECT_TRUE(same_file(file("out.csv"), file("lf-out.csv")));
  EXPECT_LT(cr.peak_kib, lf.peak_kib * 5 / 4) << "LF " << lf.peak_kib << " KiB, CR " << cr.peak_kib << " KiB";
}

// A header, 70,000 blank lines, then the bars: room is made for the rows read, not for as many as the
// first lines' length would say the file holds (a row a byte: 40 million, gigabytes).
TEST_F(BoundedLoad, RowsReservedFromWhatWasRead) {
  {
    const std::string bars = command_process::large_bars(600'000);
    const size_t header = bars.find('\n') + 1;
    write_file(file("blank.csv"), bars.substr(0, header) + std::string(70'000, '\n') + bars.substr(header));
  }
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    const Finished run = limited(600'000, {"MYMACLOSE_CALC_PREV(5)", "--bars", file("blank.csv").string(), "-j", threads});
    EXPECT_EQ(run.status, 0) << read_file(file("stderr"));
  }
}

// A hundred thousand lines in one call: the check of their names, and the buffers of the rows formatted
// at once, grow with the lines, not with their square nor with the most a block of rows could take.
TEST_F(BoundedLoad, AHundredThousandLinesInOneCall) {
  write_file(file("bars.csv"), command_process::large_bars(20));
  std::vector<std::string> arguments(100'000, "A1");
  arguments.insert(arguments.end(), {"--bars", file("bars.csv").string(), "-o", file("out.csv").string()});
  const Finished run = limited(1'000'000, arguments);
  ASSERT_EQ(run.status, 0) << read_file(file("stderr"));
  const std::string out = read_file(file("out.csv"));
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 21);
  EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.find('\n')), ','), 100'000);
}

}  // namespace
