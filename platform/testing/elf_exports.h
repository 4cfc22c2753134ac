// The dynamic export list of a host shared object, read from its ELF symbol table,
// for tests that pin a module's exports exactly.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::testing {

// Names of the symbols a 64-bit little-endian ELF file defines in its dynamic symbol
// table with global, weak or unique binding and default or protected visibility
// (what dlsym can find), sorted. nullopt when the file cannot be read or is not
// such an ELF file; every offset is checked against the file's size.
std::optional<std::vector<std::string>> DynamicExports(const std::string& path);

}  // namespace platform::testing
