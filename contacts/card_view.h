// A card's texts as views, whether they stand in a CardRecord or in a
// packed record's bytes (SplitPackedCard): the writers read either the
// same way, and an export need not copy a card out of the data file.
#pragma once

#include <array>
#include <string_view>

#include "store/card_record.h"

namespace qdex {

struct TextView {
  std::string_view Text;
  std::string_view View() const { return Text; }
  bool Empty() const { return Text.empty(); }
};

struct PhoneView {
  TextView Number;
  TextView Label;
};

struct CardView {
  TextView LastName, FirstName, CareOf, Address1, Address2, City, State, Zip;
  std::array<PhoneView, kPhoneCount> Phones;
  std::array<TextView, kNoteLines> Notes;
  PackedDate Date;
};

// The 23 texts in their stored order (CardField), and the date.
inline CardView ViewOfFields(const PackedFields& fields) {
  auto text = [&fields](CardField field) {
    return TextView{fields.Texts[static_cast<std::size_t>(field)]};
  };
  CardView card{text(CardField::LastName),
                text(CardField::FirstName),
                text(CardField::CareOf),
                text(CardField::Address1),
                text(CardField::Address2),
                text(CardField::City),
                text(CardField::State),
                text(CardField::Zip),
                {},
                {},
                fields.Date};
  for (int k = 0; k < kPhoneCount; ++k) {
    card.Phones[static_cast<std::size_t>(k)] = {text(PhoneNumberField(k)),
                                                text(PhoneLabelField(k))};
  }
  for (int j = 0; j < kNoteLines; ++j) card.Notes[static_cast<std::size_t>(j)] = text(NoteField(j));
  return card;
}

inline PackedFields FieldsOfCard(const CardRecord& card) {
  PackedFields fields;
  for (int i = 0; i < kTextFieldCount; ++i) {
    fields.Texts[static_cast<std::size_t>(i)] = CardTextView(card, StoredField(i));
  }
  fields.Date = card.Date;
  return fields;
}

}  // namespace qdex
