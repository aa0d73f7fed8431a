// A bar file's bytes got by mapping it (read_bytes, as the command reads) against reading it into memory
// (one sized read), each then read through, a byte of every cache line, as a reader reads it: the reason the command maps its inputs
// and guards the mapping against a file that shrinks, rather than reading them. The file, 256 MB of
// text, is read once first so that both find it in the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_bytes.h"

namespace {

constexpr size_t file_size = 256u << 20;

const std::string& bar_file() {
  static const std::string path = [] {
    const std::string name = (std::filesystem::temp_directory_path() / "barlines-file-bytes-bench.csv").string();
    std::string row = "1500000000,100.25,101.5,99.75,100.5,12345\n", text;
    while (text.size() < file_size) text += row;
    std::ofstream(name, std::ios::binary) << text;
    return name;
  }();
  return path;
}

unsigned long touch(std::string_view bytes) {
  unsigned long sum = 0;
  for (size_t at = 0; at < bytes.size(); at += 64) sum += static_cast<unsigned char>(bytes[at]);
  return sum;
}

void Mapped(benchmark::State& state) {
  for (auto _ : state) {
    const barlines::cli::Bytes bytes = barlines::cli::read_bytes(bar_file());
    benchmark::DoNotOptimize(touch(bytes.view()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}

void ReadIntoMemory(benchmark::State& state) {
  for (auto _ : state) {
    const int fd = open(bar_file().c_str(), O_RDONLY);
    std::string buffer(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
    for (size_t done = 0; done < buffer.size();) {
      const ssize_t got = pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    close(fd);
    benchmark::DoNotOptimize(touch(buffer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}

BENCHMARK(Mapped)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadIntoMemory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  touch(barlines::cli::read_bytes(bar_file()).view());
  benchmark::RunSpecifiedBenchmarks();
  std::remove(bar_file().c_str());
}
