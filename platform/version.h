// The version of QUENDIREX, written here and nowhere else: the build takes
// its project version from this line, and every text that names the
// version (-V and --version, qdex's start-up banner, the PRODID of the
// vCards we write) is made from it.
#pragma once

#include <string_view>

namespace qdex {

inline constexpr std::string_view kQdexVersion = "2.11";

}  // namespace qdex
