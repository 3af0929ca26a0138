// QDEX's CALL command: the card's four numbers offered one at a time in an
// editable field beside the dialing codes, or a number typed by hand,
// handed to the dialer.
#pragma once

#include <array>
#include <string>

#include "dialer/modem.h"
#include "store/card_record.h"

namespace qdex {

// The four numbers offered for a card: each of more than 3 characters cut
// to 20, else 14 blanks; all blank for the empty card.
std::array<std::string, kPhoneCount> DialSlotsOf(const CardRecord& card);

// Runs until a number is dialed or the user quits; the caller redraws its
// screen afterwards. The card is never changed.
void DialScreen(Modem& modem, const CardRecord& card);

}  // namespace qdex
