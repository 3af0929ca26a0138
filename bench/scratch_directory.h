// A directory of its own under the system's temporary directory, for the
// files a benchmark makes.
#pragma once

#include <filesystem>
#include <string_view>

namespace qdex::bench {

// A new directory named prefix followed by six random characters. Throws
// std::system_error when it cannot be made (a full disk, a temporary
// directory that cannot be written), naming the directory it tried.
std::filesystem::path MakeScratchDirectory(std::string_view prefix);

}  // namespace qdex::bench
