/*
 * Runs a contact reader over arbitrary bytes and traps as soon as a check fails. Contacts that
 * pass the first checks go into one ContactSource, whose budget the reader shares, and are
 * compared with what was stored. Up to eight of those cards are then written out and must read
 * back the same.
 */
#include "fuzz/contact_check.h"

#include <algorithm>

#include "fuzz/heap_watch.h"
#include "merge/contact_source.h"
#include "store/name_index.h"

namespace qdex::fuzz {

void CheckContactReader(std::string_view bytes, const ContactReader& read,
                        const ContactWriter& write) {
  ContactLimits limits;
  limits.MemoryBase = kFuzzMemoryBase;
  ContactSource source;
  source.Budget = BudgetFor(bytes.size(), limits);
  // A CR LF pair counts twice, so this is an upper bound: two lines parted by CR LF allow line
  // numbers up to 3.
  const auto line_ends =
      std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
  std::vector<CardRecord> cards;
  auto keep = [&](ImportedContact&& contact) {
    for (int i = 0; i < kTextFieldCount; ++i) {
      const std::string_view text = CardTextView(contact.Card, StoredField(i));
      if (text.find('\x1C') != std::string_view::npos) __builtin_trap();
    }
    if (contact.Line < 1 || contact.Line > line_ends + 1) __builtin_trap();
    // What the later comparisons need is copied first, because KeepContact is handed the contact
    // by move.
    const CardRecord card = contact.Card;
    const std::string lost = contact.Losses.empty() ? std::string() : DescribeLosses(contact);
    const bool revised = contact.Revised.has_value();
    const bool named = !contact.NoName && !IsHoleKey(MakeNameKey(contact.Card));
    const std::size_t before = source.Contacts.size();
    KeepContact(source, std::move(contact));
    // Once the budget is exceeded the contact may not have been stored, so the comparisons below
    // are skipped.
    if (source.Budget.Exceeded) return;
    if (source.Contacts.size() != before + (named ? 1 : 0)) __builtin_trap();
    if (!named) return;
    if (!SameCard(KeptCard(source, before), card)) __builtin_trap();
    if (KeptLosses(source, before) != lost.substr(0, 0xFFFF)) __builtin_trap();
    if (source.Contacts[before].Revised != revised) __builtin_trap();
    if (cards.size() < 8) cards.push_back(card);
  };
  {
    // The block ends the watch before the cards are written and read again, so that memory is not
    // measured.
    HeapWatch watch;
    read(bytes, keep, source.Problems, source.Budget, limits);
    if (HeapWatch::Works() && watch.PeakBytes() > source.Budget.Limit + kUncountedBytes) {
      __builtin_trap();
    }
  }
  if (source.Problems.size() > limits.MaxProblems + 3) __builtin_trap();
  // Our own file of a card gives back the card.
  for (const CardRecord& card : cards) {
    const std::string again = write(card);
    ContactBudget budget = BudgetFor(again.size());
    std::vector<std::string> problems;
    int count = 0;
    read(
        again,
        [&](ImportedContact&& back) {
          // A second card traps at once; a missing one shows in the count, tested after the read.
          if (++count > 1 || !SameCard(back.Card, card)) __builtin_trap();
        },
        problems, budget, ContactLimits{});
    if (count != 1) __builtin_trap();
  }
}

}  // namespace qdex::fuzz
