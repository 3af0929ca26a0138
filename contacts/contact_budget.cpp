/*
 * Counts the memory held while a contact file is read against a limit that grows with the file's
 * size. ContactCharge gives its share back on Clear, while contacts kept by the sink stay charged;
 * Exceeded, once set, outlasts any Release.
 */
#include "contacts/contact_budget.h"

#include <algorithm>
#include <utility>

namespace qdex {

ContactBudget BudgetFor(std::size_t file_size, const ContactLimits& limits) {
  ContactBudget budget;
  // By default a 1,000-byte file may hold 2,000 + 33,554,432 bytes.
  budget.Limit = file_size * limits.MemoryPerByte + limits.MemoryBase;
  return budget;
}

bool Charge(ContactBudget& budget, std::size_t bytes) {
  budget.Used += bytes;
  if (budget.Used > budget.Limit) budget.Exceeded = true;
  return !budget.Exceeded;
}

void Release(ContactBudget& budget, std::size_t bytes) {
  // Used is unsigned: taking off more than it holds would wrap it round.
  budget.Used -= std::min(bytes, budget.Used);
}

std::size_t TextBytes(const std::string& text) {
  // An empty string's capacity is the room inside the object; a larger one means a heap block.
  static const std::size_t kInline = std::string().capacity();
  return sizeof(std::string) + (text.capacity() > kInline ? text.capacity() + 1 : 0);
}

void ContactCharge::Add(std::size_t bytes) {
  Bytes += bytes;
  Charge(Budget, bytes);
}

void ContactCharge::Set(std::string& text, std::string value) {
  const std::size_t before = TextBytes(text);
  text = std::move(value);
  const std::size_t after = TextBytes(text);
  if (after >= before) {
    Add(after - before);
  } else {
    const std::size_t less = std::min(before - after, Bytes);
    Bytes -= less;
    Release(Budget, less);
  }
}

void ContactCharge::Clear() {
  Release(Budget, Bytes);
  Bytes = 0;
}

// The sink holds file and budget by reference, so both must outlive it.
ContactSink KeepWhole(ContactFile& file, ContactBudget& budget) {
  return [&file, &budget](ImportedContact&& c) {
    std::vector<ImportedContact>& list = file.Contacts;
    if (list.size() == list.capacity()) {
      // The list grows by doubling: both buffers are held while it moves.
      const std::size_t old_bytes = list.capacity() * sizeof(ImportedContact);
      const std::size_t room = std::max<std::size_t>(16, 2 * list.capacity());
      // Past the budget the reader stops: the list is not grown for it.
      if (!Charge(budget, room * sizeof(ImportedContact))) return;
      list.reserve(room);
      Release(budget, old_bytes);
    }
    std::size_t bytes = c.Losses.capacity() * sizeof(FieldLoss);
    // sizeof(FieldLoss) already counts the Field object, so only its heap bytes are added.
    for (const FieldLoss& loss : c.Losses) bytes += TextBytes(loss.Field) - sizeof(std::string);
    Charge(budget, bytes);
    list.push_back(std::move(c));
  };
}

}  // namespace qdex
