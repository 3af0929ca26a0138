// What the contact file readers share: the bounds on one contact, the
// memory budget of a whole file, and the sink that each contact read goes
// to.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "contacts/contact_map.h"

namespace qdex {

// Bounds on what one contact may hold while it is read, so that a huge or
// hostile file cannot take unbounded memory per contact. A longer line is
// cut (and reported when its property is one we keep); list items past the
// limit are left out (they would not fit in the note lines anyway).
struct ContactLimits {
  std::size_t MaxLineBytes = 64 * 1024;  // one unfolded line
  std::size_t MaxValueBytes = 4 * 1024;  // one text kept from it
  std::size_t MaxItems = 32;             // telephones, mail addresses, ... each
  std::size_t MaxParams = 64;            // parameters of one property
  std::size_t MaxProblems = 100;         // file-level messages kept
  // What reading a file may hold at most (ContactBudget): this many bytes
  // for each byte of the file, and this many more.
  std::size_t MemoryPerByte = 2;
  std::size_t MemoryBase = 32 * 1024 * 1024;
};

// What reading one contact file holds, against one budget: the contact
// being read (its telephones, addresses, note lines and the like), a CSV
// file's columns, and whatever the caller keeps of each contact it is
// handed (the sink charges that itself). A card nested in a card holds
// nothing but its depth. Once more is held than the limit, Exceeded stays
// set and the reader stops where it is: the caller refuses the file rather
// than take in part of it.
struct ContactBudget {
  std::size_t Limit = 0;
  std::size_t Used = 0;
  bool Exceeded = false;
};

// The budget of a file of file_size bytes.
ContactBudget BudgetFor(std::size_t file_size, const ContactLimits& limits = {});
// Adds bytes to what is held; false once more is held than the limit.
bool Charge(ContactBudget& budget, std::size_t bytes);
// Gives back bytes charged before.
void Release(ContactBudget& budget, std::size_t bytes);
// What a text takes in memory, as the budget counts it.
std::size_t TextBytes(const std::string& text);

// What one contact in the making holds of a budget, given back when the
// contact is done.
struct ContactCharge {
  ContactBudget& Budget;
  std::size_t Bytes = 0;

  void Add(std::size_t bytes);
  // A text replaced by another: the charge follows the difference.
  void Set(std::string& text, std::string value);
  void Clear();
};

struct ContactFile {
  std::vector<ImportedContact> Contacts;
  // What the reader skipped in the file as a whole, with line numbers
  // ("line 7: no colon, line skipped").
  std::vector<std::string> Problems;
  // The contacts would have taken more than the file's budget (those read
  // until then are here).
  bool Exceeded = false;
};

using ContactSink = std::function<void(ImportedContact&&)>;

// A sink that keeps each contact whole in file, charged to budget.
ContactSink KeepWhole(ContactFile& file, ContactBudget& budget);

}  // namespace qdex
