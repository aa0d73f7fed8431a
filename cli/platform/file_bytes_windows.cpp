// Inputs' bytes on Windows: a file read whole in one sized read, standard input held in memory.
#include "platform/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/platform.h"
#include "platform/shared.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace barlines::cli {

// Input ends up in a string that its Bytes takes over, not in a mapping, so release and
// release_before have nothing to do. Standard input passes block by block through a BytesSink,
// whose append inspects and bounds it before finish gives up the buffer. A named file bypasses the
// sink, and so `inspect` too.
void Bytes::release() {}

void Bytes::release_before(const char*) const {}

// A file read whole: one that shrinks meanwhile fails the read.
void Bytes::check_intact(const std::string&) const {}

Bytes read_bytes(const std::string& path, const Inspect& inspect) {
  if (path == "-") {
    // Text mode would turn CR LF into LF and stop at a Ctrl+Z byte.
    _setmode(_fileno(stdin), _O_BINARY);
    BytesSink sink(inspect);
    char chunk[1 << 16];
    std::string why;
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
      if (!sink.append({chunk, got}, why)) cannot_read("standard input", why);
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(stdin)) cannot_read(path, std::strerror(errno));
    return sink.finish();
  }
  // Opened at its end, so that tellg gives the size.
  std::ifstream in(to_path(path), std::ios::binary | std::ios::ate);
  if (!in) cannot_read(path, std::strerror(errno));
  std::string buffer(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  // Fewer bytes than the size set failbit; an empty file asks for 0 and succeeds.
  if (!in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) cannot_read(path, std::strerror(errno));
  return Bytes(std::move(buffer));
}

BytesSink::BytesSink(Inspect inspect) : inspect_(std::move(inspect)) {
  MEMORYSTATUSEX memory{};
  // The call fails unless the structure's size is set first.
  memory.dwLength = sizeof memory;
  GlobalMemoryStatusEx(&memory);
  bound_by_memory(memory.ullTotalPhys, "", bound_, beyond_);
}
BytesSink::~BytesSink() = default;

bool BytesSink::append(std::string_view data, std::string& why) {
  if (inspect_) inspect_(data);
  if (over_bound(data.size(), why)) return false;
  buffer_.append(data);
  return true;
}

Bytes BytesSink::finish() { return Bytes(std::move(buffer_)); }

}  // namespace barlines::cli
