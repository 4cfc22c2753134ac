/*
 * Loads a whole ELF file into memory and walks from the file header to the section headers, then
 * to the first dynamic symbol table and the string table it links to. Fields are read byte by byte
 * at their ELF64 offsets, so the result does not depend on the host's byte order or alignment. The
 * reader itself checks nothing, so ranges are tested before the reads that rely on them.
 */
#include "platform/testing/elf_exports.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace platform::testing {
namespace {

// Builds the value from its highest byte down: the bytes 34 12 give 0x1234. The caller must have
// checked that `width` bytes exist at `at`.
uint64_t Le(const std::vector<unsigned char>& bytes, uint64_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<uint64_t>(i)];
  return value;
}

// Subtracts instead of adding `at` and `size`, whose sum could wrap. With 100 bytes, at 90 and
// size 20 fails because only 10 are left.
bool Fits(const std::vector<unsigned char>& bytes, uint64_t at, uint64_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

}  // namespace

std::optional<std::vector<std::string>> DynamicExports(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  if (!Fits(bytes, 0, sizeof(Elf64_Ehdr)) || bytes[EI_MAG0] != ELFMAG0 || bytes[EI_MAG1] != ELFMAG1 ||
      bytes[EI_MAG2] != ELFMAG2 || bytes[EI_MAG3] != ELFMAG3 || bytes[EI_CLASS] != ELFCLASS64 ||
      bytes[EI_DATA] != ELFDATA2LSB) {
    return std::nullopt;
  }
  const uint64_t section_offset = Le(bytes, 0x28, 8);
  const uint64_t section_size = Le(bytes, 0x3A, 2);
  const uint64_t section_count = Le(bytes, 0x3C, 2);
  // Both factors come from 16-bit fields, so their product cannot overflow 64 bits. The minimum
  // entry size lets the fixed field offsets below stay within a header.
  if (section_size < sizeof(Elf64_Shdr) || !Fits(bytes, section_offset, section_size * section_count)) {
    return std::nullopt;
  }
  auto header = [&](uint64_t index) { return section_offset + index * section_size; };
  for (uint64_t index = 0; index < section_count; ++index) {
    const uint64_t at = header(index);
    if (Le(bytes, at + 4, 4) != SHT_DYNSYM) continue;
    const uint64_t symbols_offset = Le(bytes, at + 0x18, 8);
    const uint64_t symbols_size = Le(bytes, at + 0x20, 8);
    const uint64_t link = Le(bytes, at + 0x28, 4);
    const uint64_t entry_size = Le(bytes, at + 0x38, 8);
    if (link >= section_count || entry_size < sizeof(Elf64_Sym) ||
        !Fits(bytes, symbols_offset, symbols_size)) {
      return std::nullopt;
    }
    const uint64_t strings_offset = Le(bytes, header(link) + 0x18, 8);
    const uint64_t strings_size = Le(bytes, header(link) + 0x20, 8);
    if (!Fits(bytes, strings_offset, strings_size)) return std::nullopt;
    std::vector<std::string> names;
    // Starts at the second entry, since entry 0 of an ELF symbol table is the reserved null
    // symbol.
    for (uint64_t symbol = symbols_offset + entry_size; symbol + entry_size <= symbols_offset + symbols_size;
         symbol += entry_size) {
      const uint64_t name = Le(bytes, symbol, 4);
      const unsigned info = bytes[symbol + 4];
      const unsigned other = bytes[symbol + 5];
      const uint64_t section = Le(bytes, symbol + 6, 2);
      const unsigned binding = ELF64_ST_BIND(info);
      const unsigned visibility = ELF64_ST_VISIBILITY(other);
      // An undefined symbol is one the module imports, not one it offers.
      if (section == SHN_UNDEF) continue;
      if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
      if (visibility != STV_DEFAULT && visibility != STV_PROTECTED) continue;
      // One bad name offset fails the whole read, so a test never compares against a partial list.
      if (name >= strings_size) return std::nullopt;
      const auto* text = reinterpret_cast<const char*>(bytes.data() + strings_offset + name);
      // The search stops at the string table's end, even if the last name has no terminator.
      const auto* end = std::find(text, reinterpret_cast<const char*>(bytes.data() + strings_offset + strings_size), '\0');
      names.emplace_back(text, end);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A valid file without a dynamic symbol table exports nothing: an empty list, not a failure.
  return std::vector<std::string>{};
}

}  // namespace platform::testing
