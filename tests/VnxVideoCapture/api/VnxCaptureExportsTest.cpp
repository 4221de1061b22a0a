// Both libraries let exactly one symbol out: VnxVideoCapture_create. Read from the files' own
// dynamic symbol tables, so a symbol that leaks without being looked up is found too.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names of the defined global and weak symbols in an ELF64 file's .dynsym.
std::set<std::string> ExportedSymbols(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return names;
  auto section = [&](size_t AIndex) {
    Elf64_Shdr s{};
    size_t at = header.e_shoff + AIndex * header.e_shentsize;
    if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    Elf64_Shdr strings = section(symbols.sh_link);
    for (size_t at = symbols.sh_offset;
         at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size &&
         at + sizeof(Elf64_Sym) <= bytes.size();
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + at, sizeof symbol);
      int binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      size_t name = strings.sh_offset + symbol.st_name;
      if (name < bytes.size()) names.insert(bytes.c_str() + name);
    }
  }
  return names;
}

TEST(VnxCaptureExportsTest, OnlyTheCreateFunctionLeavesEitherLibrary) {
  for (const char* library : {VNX_CAPTURE_LIBRARY, VNX_FAKE_LIBRARY}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(ExportedSymbols(library), std::set<std::string>{"VnxVideoCapture_create"});
  }
}

}  // namespace
