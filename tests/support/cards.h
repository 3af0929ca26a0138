// Cards for tests: a card by its names, and the live cards of a store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/card_ops.h"
#include "store/card_record.h"
#include "store/data_file.h"

namespace qdex::test {

inline CardRecord MakeCard(std::string_view last, std::string_view first = {},
                           std::string_view note = {}) {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign(last);
  card.FirstName.Assign(first);
  card.Notes[0].Assign(note);
  return card;
}

// Last names of the live cards from FirstCard on, one NextCard per card.
inline std::vector<std::string> LiveNames(Store& store) {
  std::vector<std::string> names;
  CardRecord card;
  FirstCard(store, card);
  for (std::int32_t i = 0; i < EntryCount(store.Index); ++i) {
    names.push_back(card.LastName.Str());
    NextCard(store, card);
  }
  return names;
}

}  // namespace qdex::test
