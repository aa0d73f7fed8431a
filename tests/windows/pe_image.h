// Reads the export and import tables of a PE file, 32-bit or 64-bit, from its bytes, as the loader would,
// without asking the loader: the test must see what is in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace barlines::pe {

struct Export {
  std::string name;
  uint32_t ordinal;  // the biased ordinal, as GetProcAddress takes it
  uint32_t rva;
  bool forwarded;  // the address points into the export directory: a forwarder string, not code
};

struct Section {
  std::string name;
  uint32_t rva, size;
  bool writable;
};

struct Image {
  uint16_t machine = 0;
  bool is_dll = false;
  uint32_t entry_point = 0;  // relative address of the load entry
  std::string export_dll_name;
  uint32_t ordinal_base = 0;
  uint32_t function_count = 0;  // entries of the export address table, named or not
  std::vector<Export> exports;  // in the order of the name pointer table
  std::vector<Section> sections;
  uint32_t import_rva = 0, import_address_rva = 0, tls_rva = 0;  // data directories; 0 when absent
  std::vector<std::string> imported_dlls;
  std::vector<std::string> delay_loaded_dlls;
};

// Empty on success, else what is wrong with the file.
std::string read_image(const std::vector<unsigned char>& file, Image& image);

}  // namespace barlines::pe
