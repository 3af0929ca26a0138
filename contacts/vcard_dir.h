// A vCard directory, as vdirsyncer and khard keep one: a file per card,
// named by its UID. The export writes each card's file whole or not at all
// and leaves a file untouched when its card has not changed; it removes
// the files of cards that are no longer in the store, and only files that
// are its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "contacts/vcard.h"
#include "platform/directory.h"
#include "store/card_record.h"

namespace qdex {

// The most a file of one of our cards can hold (a full card takes some
// 2 KB): a larger file is not ours.
inline constexpr std::size_t kMaxCardFileBytes = 64 * 1024;

// A file of ours: a plain file named UID.vcf, the UID of our form
// (IsCardUid), whose text has our PRODID and that same UID.
bool IsOurCardFile(std::string_view name, std::string_view text);

struct VcardDirReport {
  int Written = 0;    // new or changed cards
  int Unchanged = 0;  // files that already held their card
  int Removed = 0;    // files of ours whose cards are gone
  // What went wrong, one line each ("x.vcf is not ours: left alone, card
  // Smith, John not written"); empty when all went well.
  std::vector<std::string> Problems;
};

class VcardDirExport {
 public:
  // Opens the directory, created when missing; empty, or what is wrong.
  std::string Begin(const std::string& path, CalendarDate today);
  // Writes the card's file, unless it already holds the card.
  void Add(const CardRecord& card);
  // Removes the files of ours that no card was added for and makes the
  // directory durable. Files of cards that could not be written stay.
  VcardDirReport Finish();

 private:
  void Problem(std::string text);

  std::string path_;
  Directory dir_;
  CalendarDate today_;
  VcardUids uids_;
  std::unordered_set<std::string> kept_;
  std::string text_;
  std::string old_;
  VcardDirReport report_;
};

}  // namespace qdex
