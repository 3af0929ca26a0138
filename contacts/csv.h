// Contacts as comma-separated values (RFC 4180): reading the exports of
// mail programs and phones by their header row, and writing our cards with
// one column per card field.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_budget.h"
#include "contacts/contact_map.h"
#include "store/card_record.h"

namespace qdex {

// Our column names, one per card field in stored order, then "Date".
const std::vector<std::string>& CsvColumnNames();

// Reads a CSV file whose first record names the columns. Columns are
// matched by name, ignoring case, blanks and punctuation ("E-mail Address"
// = "email address"); a file with ';' or tabs and no ',' in its header row
// is read with that separator. A file that is not UTF-8 is read as
// Windows-1252. Every column is read, however many there are; those
// nobody knows are named in Problems. Each contact goes to sink as soon as
// its row is read, until the budget is spent.
void ReadCsvContacts(std::string_view bytes, const ContactSink& sink,
                     std::vector<std::string>& problems, ContactBudget& budget,
                     const ContactLimits& limits = {});
// The contacts of a file kept whole, against the budget of its size.
ContactFile ReadCsvContacts(std::string_view bytes, const ContactLimits& limits = {});

// The header row and one row per card, in UTF-8 with CRLF; a field is
// quoted only when it must be (separator, quote, line break, or blanks at
// either end that a reader might trim).
void AppendCsvHeader(std::string& out);
// The Date column reads the card's date as the latest day not after today.
void AppendCsvCard(std::string& out, const CardRecord& card, CalendarDate today);
// The same from a packed record's fields where they stand (SplitPackedCard).
void AppendCsvCard(std::string& out, const PackedFields& card, CalendarDate today);
std::string WriteCsvCards(std::span<const CardRecord> cards);

}  // namespace qdex
