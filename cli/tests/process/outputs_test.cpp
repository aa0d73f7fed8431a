// Where the command's outputs go: devices, FIFOs, sockets and standard output written straight
// through; links, modes and owners kept; read-only files and directories refused before anything is
// replaced; a full disk on any output; and interrupted or killed runs, which must leave neither a
// half-written output nor a temporary file behind. Every node is made in a temporary directory.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "command_process.h"

namespace {

namespace fs = std::filesystem;
using command_process::entries;
using command_process::Outcome;
using command_process::read_file;
using command_process::write_file;

const std::string earlier = "date,A1\n2004-08-19,100.34\n";

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { root_ = command_process::make_scratch("barlines-outputs"); }
  void TearDown() override { fs::remove_all(root_); }

  fs::path work() const { return root_ / "work"; }

  std::vector<std::string> command(std::vector<std::string> args) const {
    args.insert(args.begin(), {BARLINES_COMMAND, "--lib", BARLINES_LIBRARY});
    args.insert(args.end(), {"--bars", BARLINES_SAMPLE_BARS});
    return args;
  }
  Outcome run(const std::vector<std::string>& args, rlim_t file_size_limit = RLIM_INFINITY) const {
    return command_process::run(command(args), root_, file_size_limit);
  }

  // The bytes that the lines `A1` (or the default set, for `lines` empty) give on the sample.
  std::string expected(const std::vector<std::string>& lines = {"A1"}) const {
    const Outcome o = run(lines);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  }

  fs::path root_;
};

void expect_one_line(const Outcome& o, const std::string& what) {
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find(what), std::string::npos) << "expected \"" << what << "\" in: " << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

// Reads whatever arrives at a FIFO or a socket while the command runs.
class Receiver {
 public:
  virtual ~Receiver() = default;
  std::string received() {
    unblock();
    thread_.join();
    return data_;
  }

 protected:
  void read_all(int fd) {
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) data_.append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  // Releases the thread should the command never have connected.
  virtual void unblock() = 0;
  std::thread thread_;
  std::string data_;
};

class FifoReceiver : public Receiver {
 public:
  explicit FifoReceiver(const fs::path& path) : path_(path) {
    thread_ = std::thread([this] { read_all(open(path_.c_str(), O_RDONLY)); });
  }

 private:
  void unblock() override {
    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  fs::path path_;
};

class SocketReceiver : public Receiver {
 public:
  explicit SocketReceiver(const fs::path& path) : path_(path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    std::strcpy(address_.sun_path, path.c_str());
    address_.sun_family = AF_UNIX;
    bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    listen(listener_, 1);
    thread_ = std::thread([this] { read_all(accept(listener_, nullptr, nullptr)); });
  }
  ~SocketReceiver() override { close(listener_); }

 private:
  void unblock() override {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
    close(fd);
  }
  fs::path path_;
  int listener_;
  sockaddr_un address_{};
};

// A FIFO and a socket get exactly the bytes that standard output gets, and stay what they were.
TEST_F(Outputs, FifosAndSocketsAreWrittenStraightThrough) {
  const std::string want = expected();
  const fs::path fifo = work() / "fifo", socket_path = work() / "socket";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, fs::file_type> cases[] = {{fifo, fs::file_type::fifo}, {socket_path, fs::file_type::socket}};
  for (const auto& [node, type] : cases) {
    SCOPED_TRACE(node.filename().string());
    std::unique_ptr<Receiver> receiver;
    if (type == fs::file_type::fifo)
      receiver = std::make_unique<FifoReceiver>(node);
    else
      receiver = std::make_unique<SocketReceiver>(node);
    const Outcome o = run({"A1", "-o", node});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(receiver->received(), want);
    EXPECT_EQ(fs::symlink_status(node).type(), type);
  }
  EXPECT_EQ(entries(work()), (std::set<std::string>{"fifo", "socket"}));
}

// Device nodes made here with the numbers of the null and the full device: the one takes everything,
// the other fails the run with one line; both stay devices. Only root may make them.
TEST_F(Outputs, DevicesAreWrittenStraightThrough) {
  const fs::path null_device = work() / "null", full_device = work() / "full";
  if (mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full_device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "device nodes cannot be made here (" << std::strerror(errno) << "): root on a file system without nodev is needed";
  const int probe = open(null_device.c_str(), O_WRONLY);
  if (probe < 0) GTEST_SKIP() << "device nodes made here cannot be opened (" << std::strerror(errno) << ": a nodev mount)";
  close(probe);
  const Outcome to_null = run({"A1", "-o", null_device});
  EXPECT_EQ(to_null.status, 0) << to_null.err;
  EXPECT_EQ(to_null.out, "");
  // A device takes what it is given in turn: two outputs into one are no clash.
  const Outcome both = run({"A1", "-o", null_device, "--chart", null_device});
  EXPECT_EQ(both.status, 0) << both.err;
  expect_one_line(run({"A1", "-o", full_device}), "cannot write " + full_device.string() + ": No space left on device");
  // Standard output on the full device, the chart a file: the chart is not written either.
  const std::vector<std::string> args = command({"A1", "--chart", work() / "chart.svg"});
  const Outcome to_full{command_process::wait_for(command_process::start(args, full_device, root_ / "stderr")), "",
                        read_file(root_ / "stderr")};
  expect_one_line(to_full, "cannot write standard output: No space left on device");
  for (const fs::path& node : {null_device, full_device}) EXPECT_TRUE(fs::is_character_file(node)) << node;
  EXPECT_EQ(entries(work()), (std::set<std::string>{"full", "null"}));
}

TEST_F(Outputs, DashIsStandardOutput) {
  const Outcome o = run({"A1", "-o", "-", "--chart", work() / "chart.svg"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, expected());
  EXPECT_TRUE(read_file(work() / "chart.svg").starts_with("<svg"));
  const Outcome chart = run({"A1", "-o", work() / "out.csv", "--chart", "-"});
  EXPECT_TRUE(chart.out.starts_with("<svg")) << chart.err;
  EXPECT_EQ(read_file(work() / "out.csv"), expected());
  expect_one_line(run({"A1", "--chart", "-"}), "standard output");
}

// A link stays a link, and what it leads to is replaced: directly, through a relative chain, or
// dangling (the file it names is made).
TEST_F(Outputs, SymbolicLinksStayLinks) {
  const std::string want = expected();
  fs::create_directory(work() / "data");
  write_file(work() / "data" / "real.csv", earlier);
  fs::create_symlink(work() / "data" / "real.csv", work() / "absolute");
  fs::create_symlink("data/real.csv", work() / "step");
  fs::create_symlink("step", work() / "chain");
  fs::create_symlink("data/missing.csv", work() / "dangling");
  const std::pair<const char*, const char*> cases[] = {
      {"absolute", "data/real.csv"}, {"chain", "data/real.csv"}, {"dangling", "data/missing.csv"}};
  for (const auto& [link, target] : cases) {
    SCOPED_TRACE(link);
    write_file(work() / "data" / "real.csv", earlier);
    const fs::path before = fs::read_symlink(work() / link);
    const Outcome o = run({"A1", "-o", work() / link});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(work() / link));
    EXPECT_EQ(fs::read_symlink(work() / link), before);
    EXPECT_EQ(read_file(work() / target), want);
  }
  EXPECT_EQ(entries(work() / "data"), (std::set<std::string>{"missing.csv", "real.csv"}));
}

// A file of two hard links is replaced under the name given; the other name keeps the earlier content,
// and a note says so.
TEST_F(Outputs, HardLinksGetANote) {
  write_file(work() / "out.csv", earlier);
  fs::create_hard_link(work() / "out.csv", work() / "other.csv");
  const Outcome o = run({"A1", "-o", work() / "out.csv"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(read_file(work() / "out.csv"), expected());
  EXPECT_EQ(read_file(work() / "other.csv"), earlier);
  EXPECT_NE(o.err.find("2 hard links"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("other names keep the earlier content"), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

// The replaced file keeps its permissions, and its owner and group where the process may set them
// (as root); a file without write permission is refused, for root too.
TEST_F(Outputs, ModesAndOwnersKeptAndReadOnlyRefused) {
  const fs::path out = work() / "out.csv";
  const bool root = geteuid() == 0;
  for (const mode_t mode : {0600, 0640, 0664, 0755}) {
    SCOPED_TRACE(mode);
    write_file(out, earlier);
    chmod(out.c_str(), mode);
    if (root) ASSERT_EQ(chown(out.c_str(), 4321, 8765), 0);
    ASSERT_EQ(run({"A1", "-o", out}).status, 0);
    struct stat status;
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode);
    if (root) EXPECT_EQ(std::make_pair(status.st_uid, status.st_gid), std::make_pair(uid_t{4321}, gid_t{8765}));
    EXPECT_EQ(read_file(out), expected());
  }
  write_file(out, earlier);
  chmod(out.c_str(), 0444);
  expect_one_line(run({"A1", "-o", out}), "cannot write " + out.string() + ": the file is read-only");
  EXPECT_EQ(read_file(out), earlier);
  EXPECT_EQ(entries(work()), std::set<std::string>{"out.csv"});
}

// Every destination is checked before any is replaced: with one that cannot be written, the others
// keep their earlier content.
TEST_F(Outputs, NothingReplacedWhenOneDestinationCannotBeWritten) {
  fs::create_directories(work() / "out" / "second.csv");  // where the second file's output would go
  write_file(work() / "out" / "first.csv", earlier);
  write_file(root_ / "first.csv", read_file(BARLINES_SAMPLE_BARS));
  write_file(root_ / "second.csv", read_file(BARLINES_SAMPLE_BARS));
  const std::vector<std::string> several{BARLINES_COMMAND, "--lib", BARLINES_LIBRARY, "A1", "--bars",
                                         root_ / "first.csv", root_ / "second.csv", "-o", work() / "out"};
  const Outcome o = command_process::run(several, root_);
  expect_one_line(o, "cannot write " + (work() / "out" / "second.csv").string() + ": a directory");
  EXPECT_EQ(read_file(work() / "out" / "first.csv"), earlier);
  EXPECT_EQ(entries(work() / "out"), (std::set<std::string>{"first.csv", "second.csv"}));

  // One bar file, its chart read-only: the lines are not replaced either.
  write_file(work() / "chart.svg", "<svg/>");
  chmod((work() / "chart.svg").c_str(), 0444);
  write_file(work() / "lines.csv", earlier);
  expect_one_line(run({"A1", "-o", work() / "lines.csv", "--chart", work() / "chart.svg"}), "read-only");
  EXPECT_EQ(read_file(work() / "lines.csv"), earlier);
}

// The disk fills up on standard output (a file-size limit on the file it is redirected to), for the
// lines and for the chart: the run fails with one line.
TEST_F(Outputs, FullDiskOnStandardOutput) {
  expect_one_line(run({}, 65536), "cannot write standard output: File too large");
  expect_one_line(run({"A1", "-o", work() / "out.csv", "--chart", "-"}, 32768), "File too large");
  EXPECT_TRUE(entries(work()).empty());
}

// Stale temporary files of runs whose process is gone are removed by the next run into their
// directory; those of a live process, and files that are only alike, are left.
TEST_F(Outputs, TemporariesOfDeadRunsAreRemoved) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  command_process::wait_for(gone);
  const std::string dead = ".out.csv.barlines-" + std::to_string(gone) + "-00000000000000aa.tmp";
  const std::string alive = ".out.csv.barlines-" + std::to_string(getpid()) + "-00000000000000bb.tmp";
  for (const std::string& name : {dead, alive, std::string(".out.csv.tmp"), std::string("barlines-1-2.tmp")})
    write_file(work() / name, "partial");
  ASSERT_EQ(run({"A1", "-o", work() / "out.csv"}).status, 0);
  EXPECT_EQ(entries(work()), (std::set<std::string>{alive, ".out.csv.tmp", "barlines-1-2.tmp", "out.csv"}));
}

// A file system without unnamed temporary files (FUSE: a bindfs mount of a directory of the test's), where
// temporary files have names from the start. Two spellings of one directory keep each other's, and a
// file-size limit fails the run with its temporary files removed. Without bindfs, or where FUSE cannot
// be mounted, it is skipped, except in CI (CI set), where bindfs must be there.
class NamedTemporaries : public Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    if (std::system("command -v bindfs >/dev/null") != 0) {
      if (std::getenv("CI")) FAIL() << "no bindfs (package bindfs) for the file system without unnamed temporaries";
      GTEST_SKIP() << "no bindfs (package bindfs)";
    }
    fs::create_directory(root_ / "source");
    fs::create_directory(mounted());
    const std::string mount = "bindfs '" + (root_ / "source").string() + "' '" + mounted().string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    mounted_ = true;
    const int fd = open(mounted().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) {
      close(fd);
      GTEST_SKIP() << "this FUSE mount has unnamed temporary files";
    }
  }
  void TearDown() override {
    if (mounted_) EXPECT_EQ(std::system(("fusermount -u '" + mounted().string() + "'").c_str()), 0);
    Outputs::TearDown();
  }
  fs::path mounted() const { return root_ / "mounted"; }

  bool mounted_ = false;
};

TEST_F(NamedTemporaries, TwoSpellingsOfOneDirectory) {
  fs::create_directory(mounted() / "sub");
  const fs::path spelled_again = mounted() / "." / "sub" / "out.svg";
  const Outcome o = run({"A1", "-o", mounted() / "sub" / "out.csv", "--chart", spelled_again});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_file(mounted() / "sub" / "out.csv"), expected());
  EXPECT_EQ(entries(mounted() / "sub"), (std::set<std::string>{"out.csv", "out.svg"}));
}

TEST_F(NamedTemporaries, FileSizeLimit) {
  expect_one_line(run({"A1", "-o", mounted() / "out.csv", "--chart", mounted() / "chart.svg"}, 32768),
                  "cannot write " + (mounted() / "chart.svg").string() + ": File too large");
  EXPECT_TRUE(entries(mounted()).empty());
}

// Signals at random moments of a large replace. An interrupt, a termination or a hang-up ends the run
// by that signal with its temporary file removed; a kill leaves no temporary file that the next run
// does not remove. Either way the output is whole: the earlier one or the new one, never a part.
class Interrupted : public Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    write_file(root_ / "large.csv", command_process::large_bars(300000));
    args_ = {BARLINES_COMMAND, "--lib", BARLINES_LIBRARY, "--bars", root_ / "large.csv", "-o", work() / "out.csv"};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(command_process::run(args_, root_).status, 0);
    duration_ = std::chrono::steady_clock::now() - start;
    complete_ = read_file(work() / "out.csv");
  }

  struct Count {
    int partial = 0, litter = 0, stopped = 0;
  };

  // One run, stopped by `signal_number` at a random moment within its usual duration.
  void interrupt(int signal_number, std::mt19937& random, Count& count) {
    interrupt(signal_number, std::uniform_real_distribution<double>(0, 1.1)(random), count);
  }

  // Where every run ended before its moment (a machine busier while the duration was measured than
  // after), runs at ever earlier moments until one is stopped.
  void stop_one_at_least(int signal_number, Count& count) {
    for (double moment = 0.5; count.stopped == 0 && moment > 1e-3; moment /= 2) interrupt(signal_number, moment, count);
  }

  // One run, stopped by `signal_number` after `moment` times its usual duration.
  void interrupt(int signal_number, double moment, Count& count) {
    write_file(work() / "out.csv", earlier);
    const pid_t child = command_process::start(args_, root_ / "stdout", root_ / "stderr");
    std::this_thread::sleep_for(moment * duration_);
    kill(child, signal_number);
    const int status = command_process::wait_for(child);
    EXPECT_TRUE(status == 0 || status == 128 + signal_number) << status << ": " << read_file(root_ / "stderr");
    count.stopped += status == 128 + signal_number;
    const std::string now = read_file(work() / "out.csv");
    count.partial += now != earlier && now != complete_;
    if (signal_number != SIGKILL) count.litter += entries(work()).size() - 1;
  }

  std::vector<std::string> args_;
  std::chrono::duration<double> duration_;
  std::string complete_;
};

TEST_F(Interrupted, InterruptTerminateHangUp) {
  std::mt19937 random(std::random_device{}());
  Count count;
  for (int k = 0; k < 8; ++k)
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) interrupt(signal_number, random, count);
  stop_one_at_least(SIGTERM, count);
  EXPECT_EQ(count.partial, 0);
  EXPECT_EQ(count.litter, 0);
  EXPECT_GT(count.stopped, 0) << "no run was stopped: the moments missed every run";
}

TEST_F(Interrupted, Kill) {
  std::mt19937 random(std::random_device{}());
  Count count;
  for (int k = 0; k < 20; ++k) interrupt(SIGKILL, random, count);
  stop_one_at_least(SIGKILL, count);
  EXPECT_EQ(count.partial, 0);
  // Where the file system has unnamed temporary files, a killed run leaves nothing but in the moment
  // between naming its file and renaming it; whatever it left, the next run removes.
  ASSERT_EQ(command_process::run(args_, root_).status, 0);
  EXPECT_EQ(entries(work()), std::set<std::string>{"out.csv"});
  EXPECT_GT(count.stopped, 0) << "no run was killed: the moments missed every run";
}

// More outputs than unnamed temporary files are held open at once: the rest have names until the
// commit. Killed at random moments, the next complete run leaves exactly the outputs.
TEST_F(Outputs, ManyOutputsKilledLeaveNoLitterAfterTheNextRun) {
  fs::create_directory(root_ / "in");
  const std::string bars = read_file(BARLINES_SAMPLE_BARS).substr(0, 4000);
  std::vector<std::string> args{BARLINES_COMMAND, "--lib", BARLINES_LIBRARY, "A1", "--bars"};
  for (int k = 0; k < 300; ++k) {
    write_file(root_ / "in" / (std::to_string(k) + ".csv"), bars);
    args.push_back(root_ / "in" / (std::to_string(k) + ".csv"));
  }
  args.insert(args.end(), {"-o", work()});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(command_process::run(args, root_).status, 0);
  const std::chrono::duration<double> duration = std::chrono::steady_clock::now() - start;
  std::mt19937 random(std::random_device{}());
  for (int k = 0; k < 8; ++k) {
    const pid_t child = command_process::start(args, root_ / "stdout", root_ / "stderr");
    std::this_thread::sleep_for(std::uniform_real_distribution<double>(0.3, 1.1)(random) * duration);
    kill(child, SIGKILL);
    command_process::wait_for(child);
  }
  const Outcome o = command_process::run(args, root_);
  ASSERT_EQ(o.status, 0) << o.err;
  std::set<std::string> want;
  for (int k = 0; k < 300; ++k) want.insert(std::to_string(k) + ".csv");
  EXPECT_EQ(entries(work()), want);
}

}  // namespace
