// Cards for tests: a card by its names, and the live cards of a store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {

inline CardRecord MakeCard(std::string_view last, std::string_view first = {},
                           std::string_view note = {}) {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign(last);
  card.FirstName.Assign(first);
  card.Notes[0].Assign(note);
  return card;
}

// Cards stored through the store into the pair in dir, as an earlier run
// would have left them: added to the pair there, or to a new one.
inline void SeedCards(const std::string& dir, std::vector<CardRecord> cards) {
  Store store(HostFileSystem());
  const std::string data = dir + "/" + kDataFileName;
  const std::string index = dir + "/" + kIndexFileName;
  if (Exists(data)) {
    OpenStore(store, data, index);
  } else {
    CreateStore(store, data, index);
  }
  for (CardRecord& card : cards) AddCard(store, card);
  CloseStore(store);
}

// The same for cards that hold only a last and a first name.
inline void SeedNames(const std::string& dir,
                      const std::vector<std::pair<std::string, std::string>>& names) {
  std::vector<CardRecord> cards;
  for (const auto& [last, first] : names) cards.push_back(MakeCard(last, first));
  SeedCards(dir, std::move(cards));
}

// Last names of the live cards from FirstCard on, one NextCard per card.
inline std::vector<std::string> LiveNames(Store& store) {
  std::vector<std::string> names;
  CardRecord card;
  FirstCard(store, card);
  for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
    names.push_back(card.LastName.Str());
    NextCard(store, card);
  }
  return names;
}

// A card written byte by byte as the packed record lays it out, not by the
// encoder: Smith, Anna, four telephones whose numbers and labels all differ
// (the second label empty), date 0x8C2F. Each number is followed by its
// label. Separate literals keep a hex escape from running into the text.
// clang-format off
inline const std::string kFourPhoneRecord(
    "\x02" "\x64\x00"                               // start, length 100
    "Smith" "\x1C" "Anna" "\x1C"                      // names
    "\x1C" "\x1C" "\x1C" "\x1C" "\x1C" "\x1C"           // c/o .. ZIP, empty
    "(217)555-0101" "\x1C" "office" "\x1C"            // telephone 1
    "555-0102" "\x1C" "\x1C"                          // telephone 2, no label
    "555-0103" "\x1C" "fax" "\x1C"                    // telephone 3
    "1-800-555-0199" "\x1C" "toll free" "\x1C"        // telephone 4
    "\x1C" "\x1C" "\x1C" "\x1C" "\x1C" "\x1C" "\x1C"     // seven empty note lines
    "\x2F\x8C" "\x1C" "\x03",                          // date 0x8C2F, end
    100);
// clang-format on
inline constexpr const char* kFourPhoneNumbers[] = {"(217)555-0101", "555-0102", "555-0103",
                                                    "1-800-555-0199"};
inline constexpr const char* kFourPhoneLabels[] = {"office", "", "fax", "toll free"};

}  // namespace qdex::test
