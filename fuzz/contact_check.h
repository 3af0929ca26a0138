// What the contact file fuzz targets check of a reader on any bytes, the
// contacts kept as qdmerge keeps them: nothing read or written out of
// bounds; no card text holds the field separator; each contact begins on
// a line the file has; each kept card comes back exactly, with what it
// lost; each card, written out again in the same format, reads back the
// same; and at no time more heap in use than the file's budget (a small
// one here) and a fixed amount that the budget does not count.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_map.h"
#include "contacts/vcard.h"

namespace qdex::fuzz {

using ContactReader =
    std::function<void(std::string_view, const ContactSink&, std::vector<std::string>&,
                       ContactBudget&, const ContactLimits&)>;
// A card as one file of the same format, for the round trip.
using ContactWriter = std::function<std::string(const CardRecord&)>;

// The budget of the file: twice its size and this.
inline constexpr std::size_t kFuzzMemoryBase = 1024 * 1024;
// What the budget does not count: a line and its parts, a field, the
// mapping of one contact, the check's own copies.
inline constexpr std::size_t kUncountedBytes = 1024 * 1024;

void CheckContactReader(std::string_view bytes, const ContactReader& read,
                        const ContactWriter& write);

}  // namespace qdex::fuzz
