// A bar file's text: gzip inflated, binary refused from its first bytes.
#include "reading/bar_text.h"

#include <algorithm>
#include <array>

#include "common/error.h"
#include "common/quote.h"
#include "platform/platform.h"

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

constexpr size_t sample_size = 64 << 10;

// Whether the start of `bytes` is UTF-8 (a sequence cut at the end of the start aside): most files are
// ASCII, whose bytes are quick to tell.
bool valid_utf8_start(std::string_view bytes) {
  std::string_view sample = bytes.substr(0, sample_size);
  while (!sample.empty()) {
    if (static_cast<unsigned char>(sample.front()) < 0x80) {
      sample.remove_prefix(1);
      continue;
    }
    char32_t c;
    const size_t length = utf8_sequence(sample, c);
    if (length == 0) return sample.size() < 4 && bytes.size() > sample_size;
    sample.remove_prefix(length);
  }
  return true;
}


// UTF-16 after its byte order mark, in the order the mark says, as UTF-8; a lone surrogate as U+FFFD.
void decode_utf16(std::string_view bytes, std::string& out) {
  const bool little = bytes[0] == '\xff';
  const auto unit = [&](size_t at) -> char32_t {
    const unsigned char a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
    return little ? a | b << 8 : a << 8 | b;
  };
  out.clear();
  out.reserve(bytes.size());
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    char32_t c = unit(at);
    if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    append_utf8(out, c);
  }
}

}  // namespace

void refuse_binary(std::string_view bytes, const std::string& name, std::string_view origin) {
  const std::string kind = binary_kind(bytes);
  if (!kind.empty())
    throw Error(name + ": not a text file" + (kind == "binary" ? "" : ": " + kind) + std::string(origin));
}

std::string binary_kind(std::string_view bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> signatures{{
      {"PK\x03\x04", "a zip archive"},
      {"BZh", "a bzip2 archive"},
      {{"\xfd" "7zXZ\0", 6}, "an xz archive"},
      {"\x28\xb5\x2f\xfd", "a zstd archive"},
      {"7z\xbc\xaf\x27\x1c", "a 7z archive"},
      {"\xd0\xcf\x11\xe0", "an old Excel workbook: save it as CSV"},
  }};
  for (const auto& [signature, kind] : signatures)
    if (bytes.starts_with(signature)) return std::string(kind);
  if (bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff")) return "";  // UTF-16, read as such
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

std::string_view as_utf8(std::string_view bytes, std::string& storage, std::string& note) {
  if (bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff")) {
    decode_utf16(bytes, storage);
    note = std::string("text read as UTF-16") + (bytes[0] == '\xff' ? "LE" : "BE");
    return storage;
  }
  if (valid_utf8_start(bytes)) return bytes;
  const std::string_view sample = bytes.substr(0, sample_size);
  size_t runs = 0, odd = 0, high = 0;
  for (size_t k = 0; k < sample.size();) {
    size_t run = 0;
    while (k + run < sample.size() && static_cast<unsigned char>(sample[k + run]) >= 0x80) ++run;
    if (run) ++runs, odd += run % 2, high += run;
    k += run ? run : 1;
  }
  static constexpr std::pair<CodePage, std::string_view> pages[] = {
      {CodePage::gb18030, "GB18030 (GBK)"}, {CodePage::windows1251, "Windows-1251"}, {CodePage::windows1252, "Windows-1252"}};
  const size_t page = odd == 0 ? 0 : high >= 3 * runs ? 1 : 2;
  for (size_t k = page; k < std::size(pages); ++k)
    if (decode_code_page(bytes, pages[k].first, storage)) {
      note = "text read as " + std::string(pages[k].second) + ", not being UTF-8";
      return storage;
    }
  return bytes;  // left for the reader's messages to show as they can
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
