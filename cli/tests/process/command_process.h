// Runs the barlines executable as a child process for the tests that watch it from outside: its
// standard streams redirected to files (or any path), an optional limit on the size of the files it
// writes, and its exit status or the signal that ended it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace command_process {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh directory of the test's own under the system's temporary one, holding an empty work/: the
// place the command writes to. The caller removes it.
inline fs::path make_scratch(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory like " + pattern);
  fs::create_directory(fs::path(pattern) / "work");
  return pattern;
}

// The names in `directory`.
inline std::set<std::string> entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename());
  return names;
}

// A bar file large enough that reading it and replacing its output take a while: a random walk of
// `rows` days.
inline std::string large_bars(size_t rows) {
  std::mt19937 random(11);
  std::normal_distribution<double> step(0, 0.01);
  std::string text = "date,open,high,low,close,volume\n";
  double price = 100;
  for (size_t i = 0; i < rows; ++i) {
    const int year = 1000 + static_cast<int>(i / 336), month = static_cast<int>(i / 28 % 12) + 1, day = static_cast<int>(i % 28) + 1;
    const double close = price * (1 + step(random));
    char row[128];
    std::snprintf(row, sizeof row, "%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%d\n", year, month, day, price,
                  std::max(price, close) + 0.05, std::min(price, close) - 0.05, close, 1000 + static_cast<int>(i % 9000));
    text += row;
    price = close;
  }
  return text;
}

struct Outcome {
  int status;  // the exit status; 128 + the signal for a run killed by one
  std::string out, err;
};

// How the child's standard output and error are opened: created and truncated, or appended to (`>>`).
enum class Output { truncate, append };

// Starts `argv` with standard input from `in`, standard output to `out` and standard error to `err` (each opened for writing,
// created and truncated when it is a regular file; `err` empty: standard error closed). `file_size_limit`
// bytes, when given, is the most any file it writes may grow to (the disk is full there); SIGXFSZ keeps
// its default action, which would kill a command that did not ignore it.
inline pid_t start(std::vector<std::string> argv, const fs::path& out, const fs::path& err,
                   rlim_t file_size_limit = RLIM_INFINITY, Output output = Output::truncate,
                   const fs::path& in = "/dev/null") {
  const pid_t child = fork();
  if (child == 0) {
    const int mode = O_WRONLY | O_CREAT | (output == Output::append ? O_APPEND : O_TRUNC);
    dup2(open(in.c_str(), O_RDONLY), 0);
    dup2(open(out.c_str(), mode, 0600), 1);
    if (err.empty())
      close(2);
    else
      dup2(open(err.c_str(), mode, 0600), 2);
    const rlimit limit{file_size_limit, file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return child;
}

// Whether `child` has not yet ended; it is left to be waited for.
inline bool running(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

inline int wait_for(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `argv` to its end, its standard streams captured through files in `scratch`.
inline Outcome run(const std::vector<std::string>& argv, const fs::path& scratch,
                   rlim_t file_size_limit = RLIM_INFINITY) {
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  const int status = wait_for(start(argv, out, err, file_size_limit));
  return {status, read_file(out), read_file(err)};
}

}  // namespace command_process
