// The options parameter of QDMERGE.
#include <optional>
#include <string_view>

#include "merge/merge.h"
#include "store/date_text.h"

namespace qdex {
namespace {

// The first three characters (such as "/d=") come before the date.
constexpr std::size_t kDateStart = 3;

}  // namespace

bool ReadMergeOptions(std::string_view parameter, MergeOptions& options) {
  MergeOptions read = options;
  if (parameter.find('d') != std::string_view::npos) {
    std::string_view text = parameter.size() > kDateStart ? parameter.substr(kDateStart) : "";
    std::optional<PackedDate> since = ParsePackedDate(text);
    if (!since) return false;
    read.SinceDate = *since;
  }
  if (parameter.find('i') != std::string_view::npos) read.SkipDuplicates = true;
  options = read;
  return true;
}

}  // namespace qdex
