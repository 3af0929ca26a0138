// The questions scripts ask qdex without a terminal: every card out as
// vCard or CSV (or into a vCard directory, the one thing written), the
// cards a text is found in, the cards of a caller's number. Each reads the
// store in QDEX_DIR, else in the current directory (or on PATH), and
// changes nothing in it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "store/card_record.h"
#include "store/data_file.h"

namespace qdex {

// Exit codes: a lookup that found something, one that found nothing (or a
// card file that cannot be read), a command line that makes no sense.
inline constexpr int kScriptFound = 0;
inline constexpr int kScriptNothing = 1;
inline constexpr int kScriptUsage = 2;

enum class ExportFormat { Vcard, Csv };

// True when the command line asks one of these questions: its first
// argument is --export, --find or --lookup (alone or with "=VALUE").
bool IsScriptCommand(const std::vector<std::string>& arguments);

// Opens QDEX.DAT and QDEX.IDX for reading only (OpenStoreReadOnly): a
// caller-ID script never keeps qdex from starting and works while qdex
// runs elsewhere. Gives an empty text, or what is wrong ("no card file
// QDEX.DAT here or on PATH").
std::string OpenStoreForReading(Store& store, const std::string& data_name,
                                const std::string& index_name);

// The store's cards as a contact file, written to out in name order.
void ExportCards(Store& store, ExportFormat format, std::ostream& out);

// The store's cards as a vCard directory (VcardDirExport): what was done
// on out ("DIR: 3 written, 10 unchanged, 1 removed"), what went wrong on
// err. True when all went well.
bool ExportCardsToDirectory(Store& store, const std::string& directory, std::ostream& out,
                            std::ostream& err);

// The general search of the browser: text (UTF-8, converted to the card
// set and upper-cased) found in "LAST;FIRST;C/O" or in the note lines
// joined by ";". One line per card (FindLine); gives how many.
int FindCards(Store& store, std::string_view text, std::ostream& out);

// The cards one of whose numbers is the same telephone as number. One line
// per card: the name, the first of its numbers that matched, that number's
// label, then its other telephones as FindLine writes them, all separated
// by tabs; gives how many.
int LookupCards(Store& store, std::string_view number, std::ostream& out);

// The whole command: arguments as after the program name. Reports on err,
// results on out; gives the exit code.
int RunScriptCommand(FileSystem& files, const std::vector<std::string>& arguments,
                     std::ostream& out, std::ostream& err);

}  // namespace qdex
