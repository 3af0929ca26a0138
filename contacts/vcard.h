// vCard files: reading the 2.1, 3.0 and 4.0 cards that phones, mail
// programs and web mail export, and writing our cards as vCard 4.0.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_budget.h"
#include "contacts/contact_map.h"
#include "store/card_record.h"

namespace qdex {

// Reads every vCard of a file (CRLF or LF line ends, folded lines, groups,
// QUOTED-PRINTABLE and CHARSET, nested AGENT cards skipped) and hands each
// mapped contact to sink as soon as its END:VCARD is read, until the
// budget is spent.
void ReadVcards(std::string_view bytes, const ContactSink& sink, std::vector<std::string>& problems,
                ContactBudget& budget, const ContactLimits& limits = {});
// The contacts of a file kept whole, against the budget of its size (a
// whole contact takes some 600 bytes, so a file of many small contacts may
// spend it: the merge keeps its contacts packed instead).
ContactFile ReadVcards(std::string_view bytes, const ContactLimits& limits = {});

// True when the file begins (after a byte order mark and blank lines) with
// BEGIN:VCARD in any case: a vCard file rather than CSV.
bool LooksLikeVcard(std::string_view bytes);

// The PRODID of our export ("-//QUENDIREX//QDEX 2.11//EN", with the
// version of the program that wrote it); a card whose PRODID begins with
// kVcardProductPrefix is read back verbatim, whichever version wrote it.
inline constexpr std::string_view kVcardProductPrefix = "-//QUENDIREX//";
const std::string& VcardProductId();

// One card as a vCard 4.0 in UTF-8 with CRLF line ends, folded at 75 octets:
// N and FN from the names; the c/o line as ORG (a reader maps ORG back to
// the c/o line, so it comes back where it was; other programs show it as
// the company, the nearest thing they have); one ADR with both address
// lines as its street; a TEL per slot up to the last one in use, its label
// as TYPE (an unused slot between two used ones is an empty TEL, so that
// every number keeps its place); the note lines as one NOTE; the card's
// date as REV, read as the latest day not after today.

void AppendVcard(std::string& out, const CardRecord& card, CalendarDate today);
std::string WriteVcards(std::span<const CardRecord> cards);

}  // namespace qdex
