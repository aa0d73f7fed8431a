// A bar file's text: gzip inflated, binary refused from its first bytes.
#include "reading/bar_text.h"

#include <algorithm>
#include <array>

#include "common/error.h"

#if BARLINES_HAVE_ZLIB
#include <zlib.h>
#endif

namespace barlines::cli {

namespace {

bool gzip(std::string_view bytes) { return bytes.starts_with("\x1f\x8b"); }

constexpr size_t head_size = 4096;
constexpr size_t max_line_length = 64 << 10;

// Text that streams in (inflated, or from a pipe) is checked as it comes, so that a stream of zeros or
// an archive that inflates to no end is refused from its first bytes, not stored whole: its start must
// be text, and no line may be longer than the reader takes.
class StreamCheck {
 public:
  // `gzip_passes`: a stream that starts as gzip is let through, to be checked once inflated.
  StreamCheck(std::string name, std::string_view origin, bool gzip_passes)
      : name_(std::move(name)), origin_(origin), gzip_passes_(gzip_passes) {}

  void operator()(std::string_view chunk) {
    if (passed_) return;
    if (head_.size() < head_size) {
      head_.append(chunk.substr(0, head_size - head_.size()));
      if (gzip_passes_ && head_.size() >= 2 && (passed_ = gzip(head_))) return;
      if (head_.size() == head_size) refuse_binary(head_, name_, origin_);
    }
    for (size_t at = 0;;) {
      const size_t line_break = chunk.find_first_of("\n\r", at);
      since_break_ += (line_break == chunk.npos ? chunk.size() : line_break) - at;
      if (since_break_ > max_line_length)
        throw Error(name_ + ":" + std::to_string(line_) + ":1: a line of more than 64 KiB: not a bars file");
      if (line_break == chunk.npos) return;
      line_ += chunk[line_break] == '\n';
      since_break_ = 0;
      at = line_break + 1;
    }
  }

 private:
  std::string name_;
  std::string_view origin_;
  bool gzip_passes_, passed_ = false;
  std::string head_;
  size_t since_break_ = 0;
  int line_ = 1;
};

#if BARLINES_HAVE_ZLIB
// Every member of a gzip file, one after the other as gzip itself reads them.
Bytes inflate_gzip(std::string_view bytes, const std::string& name) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) throw Error(name + ": cannot inflate the gzip file: out of memory");
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  BytesSink sink(StreamCheck(name, " (inflated from gzip)", false));
  std::array<char, 1 << 18> chunk;
  std::string why;
  const char* at = bytes.data();
  const char* const stop = at + bytes.size();
  for (;;) {
    if (stream.avail_in == 0 && at < stop) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(at));
      stream.avail_in = static_cast<uInt>(std::min<size_t>(static_cast<size_t>(stop - at), 1u << 30));
      at += stream.avail_in;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
      throw Error(name + ": a damaged gzip file (" + (stream.msg ? stream.msg : "bad data") + ")");
    if (!sink.append({chunk.data(), chunk.size() - stream.avail_out}, why)) throw Error("cannot read " + name + ": " + why);
    if (status == Z_STREAM_END) {
      // Another member may follow, as gzip itself reads them; anything else is padding.
      const std::string_view rest(reinterpret_cast<const char*>(stream.next_in),
                                  stream.avail_in + static_cast<size_t>(stop - at));
      if (!gzip(rest)) break;
      inflateReset(&stream);
      continue;
    }
    if (stream.avail_out != 0 && stream.avail_in == 0 && at == stop)
      throw Error(name + ": a damaged gzip file (cut short)");
  }
  return sink.finish();
}
#else
Bytes inflate_gzip(std::string_view, const std::string& name) {
  throw Error(name + ": a gzip file, and this barlines was built without zlib (install zlib1g-dev and build again, "
                     "or gunzip the file)");
}
#endif

}  // namespace

void refuse_binary(std::string_view bytes, const std::string& name, std::string_view origin) {
  const std::string kind = binary_kind(bytes);
  if (!kind.empty())
    throw Error(name + ": not a text file" + (kind == "binary" ? "" : ": " + kind) + std::string(origin));
}

std::string binary_kind(std::string_view bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> signatures{{
      {"PK\x03\x04", "a zip archive"},
      {"BZh", "a bzip2 archive"},
      {{"\xfd" "7zXZ\0", 6}, "an xz archive"},
      {"\x28\xb5\x2f\xfd", "a zstd archive"},
      {"7z\xbc\xaf\x27\x1c", "a 7z archive"},
      {"\xff\xfe", "UTF-16, which barlines does not read: save it as UTF-8"},
      {"\xfe\xff", "UTF-16, which barlines does not read: save it as UTF-8"},
      {"\xd0\xcf\x11\xe0", "an old Excel workbook: save it as CSV"},
  }};
  for (const auto& [signature, kind] : signatures)
    if (bytes.starts_with(signature)) return std::string(kind);
  // Text holds no NUL and few control characters other than tabs and line ends.
  const std::string_view head = bytes.substr(0, 4096);
  size_t control = 0;
  for (char c : head) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0) return "binary";
    control += u < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  }
  return control * 20 > head.size() ? "binary" : "";
}

Bytes read_bar_text(const std::string& path) {
  const std::string name = path == "-" ? "standard input" : path;
  Bytes bytes = read_bytes(path, StreamCheck(name, "", true));
  if (!gzip(bytes.view())) {
    read_intact(bytes, name, [&] {
      refuse_binary(bytes.view(), name, "");
      return true;
    });
    return bytes;
  }
  Bytes text = read_intact(bytes, name, [&] { return inflate_gzip(bytes.view(), name); });
  refuse_binary(text.view(), name, " (inflated from gzip)");
  return text;
}

}  // namespace barlines::cli
