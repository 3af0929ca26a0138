// The CSV reader on any bytes, its contacts kept as qdmerge keeps them:
// see fuzz/contact_check.h for what is checked.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "contacts/csv.h"
#include "fuzz/contact_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdex;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::CheckContactReader(
      bytes,
      [](std::string_view text, const ContactSink& sink, std::vector<std::string>& problems,
         ContactBudget& budget,
         const ContactLimits& limits) { ReadCsvContacts(text, sink, problems, budget, limits); },
      [](const CardRecord& card) { return WriteCsvCards(std::span<const CardRecord>(&card, 1)); });
  return 0;
}
