// The cards and the address book that the contact benchmarks share, each
// made once on first use under one scratch directory that is removed when
// the program ends.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "store/card_record.h"

namespace qdex::bench {

inline constexpr int kContactCards = 100000;

// A card as people fill one in: names (one in twenty accented), an
// address, two or three telephones with labels, two note lines.
CardRecord MakeContactCard(std::mt19937& rng);

// The scratch directory.
const std::filesystem::path& ScratchRoot();

// A directory holding a pair of kContactCards cards.
const std::filesystem::path& ContactStoreDir();

// An address book's export of kContactCards contacts: vCard 3.0 with LF,
// grouped telephones with their own labels, escaped commas, a folded note,
// an e-mail address and a revision date.
const std::string& AddressBookExport();

}  // namespace qdex::bench
