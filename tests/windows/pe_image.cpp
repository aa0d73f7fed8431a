// A PE file's export and import tables, read from its bytes.
#include "pe_image.h"

#include <cstring>

namespace barlines::pe {
namespace {

// The section header fields that turn a relative virtual address into a file offset.
struct Mapping {
  uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

// Bounds-checked reads over the file's bytes. u16 and u32 take file offsets; the _at forms take
// relative virtual addresses and so fail until add_section has recorded the section concerned.
// Only a reference to the bytes is kept, so the vector must outlive this object.
class File {
 public:
  explicit File(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}

  bool u16(uint32_t offset, uint16_t& v) const { return read(offset, &v, 2); }
  bool u32(uint32_t offset, uint32_t& v) const { return read(offset, &v, 4); }

  void add_section(const Mapping& s) { sections_.push_back(s); }

  // The file offset of a relative virtual address, through the section that holds it.
  bool offset_of(uint32_t rva, uint32_t& offset) const {
    for (const Mapping& s : sections_) {
      // A virtual size of zero falls back to the raw size, or nothing in such a section could be
      // found.
      const uint32_t size = s.virtual_size ? s.virtual_size : s.raw_size;
      // The first test keeps the subtractions from wrapping below zero. The raw_size bound refuses
      // addresses that exist only in memory: with virtual_address 0x1000, virtual_size 0x300,
      // raw_size 0x200 and raw_offset 0x400, 0x1010 maps to 0x410, but 0x1250 fails.
      if (rva >= s.virtual_address && rva - s.virtual_address < size && rva - s.virtual_address < s.raw_size) {
        offset = s.raw_offset + (rva - s.virtual_address);
        return true;
      }
    }
    return false;
  }

  bool u32_at(uint32_t rva, uint32_t& v) const {
    uint32_t offset;
    return offset_of(rva, offset) && u32(offset, v);
  }
  bool u16_at(uint32_t rva, uint16_t& v) const {
    uint32_t offset;
    return offset_of(rva, offset) && u16(offset, v);
  }
  bool string_at(uint32_t rva, std::string& s) const {
    uint32_t offset;
    if (!offset_of(rva, offset)) return false;
    s.clear();
    // The scan is bounded by the end of the file, not of the section; a string with no terminator
    // before that gives false.
    for (uint32_t i = offset; i < bytes_.size(); ++i) {
      if (bytes_[i] == 0) return true;
      s.push_back(static_cast<char>(bytes_[i]));
    }
    return false;
  }

 private:
  bool read(uint32_t offset, void* v, uint32_t size) const {
    // Comparing the remaining length, rather than offset + size, cannot overflow for an offset
    // near the top of the range.
    if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
    std::memcpy(v, bytes_.data() + offset, size);  // PE fields are little-endian, as is x86
    return true;
  }

  const std::vector<unsigned char>& bytes_;
  std::vector<Mapping> sections_;
};

// The import descriptors of both kinds end with an all-zero entry; `name_field` is the offset of the
// DLL name's address within one entry.
std::string read_dll_names(const File& f, uint32_t rva, uint32_t entry_size, uint32_t name_field,
                           std::vector<std::string>& names) {
  // A zero name field alone ends the walk; the entry's other fields are not looked at. Names
  // gathered before an error stay in the list.
  for (uint32_t entry = rva;; entry += entry_size) {
    uint32_t name_rva;
    if (!f.u32_at(entry + name_field, name_rva)) return "import descriptor outside the file";
    if (name_rva == 0) return {};
    std::string name;
    if (!f.string_at(name_rva, name)) return "import name outside the file";
    names.push_back(name);
  }
}

}  // namespace

// Fills the image as it goes, so after an error it is partly filled. The lists are appended to, so
// pass a fresh Image. Sections must be recorded before any directory is followed, since
// directories hold relative virtual addresses.
std::string read_image(const std::vector<unsigned char>& bytes, Image& image) {
  File f(bytes);
  uint16_t mz;
  uint32_t pe_offset, signature;
  if (!f.u16(0, mz) || mz != 0x5a4d) return "no MZ header";
  if (!f.u32(0x3c, pe_offset) || !f.u32(pe_offset, signature) || signature != 0x00004550)
    return "no PE signature";
  const uint32_t coff = pe_offset + 4;
  uint16_t section_count, optional_size, characteristics, magic;
  if (!f.u16(coff, image.machine) || !f.u16(coff + 2, section_count) || !f.u16(coff + 16, optional_size) ||
      !f.u16(coff + 18, characteristics))
    return "truncated file header";
  image.is_dll = characteristics & 0x2000;
  const uint32_t optional = coff + 20;
  // PE32 (32-bit) or PE32+ (64-bit), whose wider fields move the data directories 16 bytes on.
  if (!f.u16(optional, magic) || (magic != 0x10b && magic != 0x20b)) return "not a PE32 or PE32+ optional header";
  // The directory count is the four bytes just before the directories, hence directories - 4
  // below: offset 92 in PE32, 108 in PE32+.
  const uint32_t directories = optional + (magic == 0x20b ? 112 : 96);
  uint32_t directory_count;
  if (!f.u32(optional + 16, image.entry_point) || !f.u32(directories - 4, directory_count))
    return "truncated optional header";
  // An index past the count is an absent directory: it succeeds with zeros. False means the entry
  // lies outside the file.
  const auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
    rva = size = 0;
    return index >= directory_count ||
           (f.u32(directories + 8 * index, rva) && f.u32(directories + 4 + 8 * index, size));
  };
  for (uint32_t s = 0, at = optional + optional_size; s < section_count; ++s, at += 40) {
    Mapping m;
    uint32_t flags;
    // A section name of eight characters has no terminator in the file; the ninth byte supplies
    // it.
    char name[9] = {};
    if (at > bytes.size() || bytes.size() - at < 40 || !f.u32(at + 8, m.virtual_size) ||
        !f.u32(at + 12, m.virtual_address) || !f.u32(at + 16, m.raw_size) || !f.u32(at + 20, m.raw_offset) ||
        !f.u32(at + 36, flags))
      return "truncated section table";
    std::memcpy(name, bytes.data() + at, 8);
    f.add_section(m);
    image.sections.push_back({name, m.virtual_address, m.virtual_size, (flags & 0x80000000u) != 0});
  }

  uint32_t export_rva, export_size;
  if (!directory(0, export_rva, export_size)) return "truncated data directories";
  if (export_rva) {
    uint32_t name_rva, name_count, functions, names, ordinals;
    if (!f.u32_at(export_rva + 12, name_rva) || !f.string_at(name_rva, image.export_dll_name) ||
        !f.u32_at(export_rva + 16, image.ordinal_base) || !f.u32_at(export_rva + 20, image.function_count) ||
        !f.u32_at(export_rva + 24, name_count) || !f.u32_at(export_rva + 28, functions) ||
        !f.u32_at(export_rva + 32, names) || !f.u32_at(export_rva + 36, ordinals))
      return "export directory outside the file";
    // The name and ordinal tables run in parallel, and the ordinal entry is an unbiased index into
    // the address table. With base 1, index 4 reads the address at functions + 16 and gives
    // ordinal 5. Exports without a name are counted in function_count but not listed.
    for (uint32_t k = 0; k < name_count; ++k) {
      Export e;
      uint32_t entry_name;
      uint16_t index;
      if (!f.u32_at(names + 4 * k, entry_name) || !f.string_at(entry_name, e.name) ||
          !f.u16_at(ordinals + 2 * k, index))
        return "export name table outside the file";
      if (index >= image.function_count) return "export " + e.name + " beyond the address table";
      if (!f.u32_at(functions + 4 * index, e.rva)) return "export address table outside the file";
      e.ordinal = image.ordinal_base + index;
      e.forwarded = e.rva >= export_rva && e.rva - export_rva < export_size;
      image.exports.push_back(e);
    }
  }

  uint32_t import_rva, import_size, delay_rva, delay_size, size;
  if (!directory(1, import_rva, import_size) || !directory(13, delay_rva, delay_size) ||
      !directory(9, image.tls_rva, size) || !directory(12, image.import_address_rva, size))
    return "truncated data directories";
  image.import_rva = import_rva;
  if (import_rva) {
    const std::string error = read_dll_names(f, import_rva, 20, 12, image.imported_dlls);
    if (!error.empty()) return error;
  }
  if (delay_rva) {
    const std::string error = read_dll_names(f, delay_rva, 32, 4, image.delay_loaded_dlls);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace barlines::pe
