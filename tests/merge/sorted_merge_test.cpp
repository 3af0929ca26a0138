// Merging files whose names stand in name order, into a store whose index
// is one long chain: the duplicate dialogues and the cards that stay are
// those of a list kept in key order, whatever the tree's rebuilds did.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "console/keyboard.h"
#include "store/name_index.h"
#include "tests/merge/merge_fixture.h"

namespace qdex::test {
namespace {

std::string Number(int i) {
  std::string digits = std::to_string(i);
  return "N" + std::string(3 - digits.size(), '0') + digits;
}

std::string NameKey(const std::string& last, const std::string& first) {
  return MakeNameKey(MakeCard(last, first));
}

// Every live card of a pair, in name order.
std::vector<StoredCard> CardsInPair(const std::string& data, const std::string& index) {
  Store store(HostFileSystem());
  OpenStore(store, data, index);
  std::vector<StoredCard> cards;
  CardRecord card;
  FirstCard(store, card);
  for (std::int32_t i = 0; i < EntryCount(store.Index()); ++i) {
    cards.push_back(
        {card.LastName.Str(), card.FirstName.Str(), card.Notes[0].Str(), card.Date.Value});
    NextCard(store, card);
  }
  ShutStore(store);
  return cards;
}

struct ModelCard {
  std::string Key;
  StoredCard Card;
};

TEST_F(MergeTest, SortedNamesMergeAsIntoAListInKeyOrder) {
  // The store: every even number, some twice, added in name order.
  std::vector<SeedCard> target;
  for (int i = 0; i < 300; i += 2) {
    target.push_back({Number(i), "Al", "t" + std::to_string(i)});
    if (i % 20 == 0) target.push_back({Number(i), "Al", "t" + std::to_string(i) + "b"});
  }
  // The source: every number in order, some with a first name that begins
  // the stored one, some twice in a row.
  std::vector<SeedCard> source;
  for (int i = 0; i < 400; ++i) {
    source.push_back({Number(i), i % 7 == 0 ? "A" : "Al", "s" + std::to_string(i)});
    if (i % 13 == 0) source.push_back({Number(i), "Al", "s" + std::to_string(i) + "b"});
  }
  MakeTarget(target);
  MakeSource(source);

  std::vector<ModelCard> model;
  auto insert = [&](const SeedCard& seed, std::uint16_t date) {
    ModelCard card{NameKey(seed.Last, seed.First), {seed.Last, seed.First, seed.Note, date}};
    auto at = std::upper_bound(
        model.begin(), model.end(), card,
        [](const ModelCard& a, const ModelCard& b) { return CompareKeys(a.Key, b.Key) < 0; });
    model.insert(at, card);
  };
  for (const SeedCard& seed : target) insert(seed, seed.Date.Value);
  const int choices[] = {'A', 'B', kKeyEnter, kKeyEsc};
  int dialogues = 0;
  for (const SeedCard& seed : source) {
    const std::string key = NameKey(seed.Last, seed.First);
    auto match = std::find_if(model.begin(), model.end(), [&](const ModelCard& m) {
      return std::string_view(m.Key).starts_with(key);
    });
    if (match == model.end()) {
      insert(seed, kMergeDay.Value);
      continue;
    }
    const int choice = choices[dialogues++ % 4];
    device.Key(choice);
    if (choice == 'B' || choice == kKeyEsc) model.erase(match);
    if (choice == 'B' || choice == kKeyEnter) insert(seed, kMergeDay.Value);
  }
  ASSERT_GT(dialogues, 100);

  EXPECT_EQ(Run({"OLD"}), 0);

  EXPECT_EQ(device.KeysLeft(), 0u) << "one dialogue per duplicate";
  std::vector<StoredCard> expected;
  for (const ModelCard& m : model) expected.push_back(m.Card);
  // The merged store as the pack found it, kept as the backup pair.
  EXPECT_EQ(CardsInPair(kDataBackupName, kIndexBackupName), expected);
  // The pack may turn equal keys round (its balancing rotates them), so the
  // store after it holds the same cards in key order.
  std::vector<StoredCard> packed = CardsInStore();
  ExpectPacked(expected.size());
  auto by_name_and_note = [](const StoredCard& a, const StoredCard& b) {
    return std::tie(a.Last, a.First, a.Note) < std::tie(b.Last, b.First, b.Note);
  };
  std::sort(packed.begin(), packed.end(), by_name_and_note);
  std::sort(expected.begin(), expected.end(), by_name_and_note);
  EXPECT_EQ(packed, expected);
}

}  // namespace
}  // namespace qdex::test
