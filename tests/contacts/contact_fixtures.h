// Contact files written by hand in the shapes that phones, mail programs
// and web mail export, and card helpers for the contact tests.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contact_map.h"
#include "store/card_record.h"

namespace qdex {

inline void PrintTo(const FieldLoss& loss, std::ostream* os) {
  constexpr const char* kKinds[] = {"cut", "replaced", "dropped"};
  *os << "{" << loss.Field << ", " << kKinds[static_cast<int>(loss.Kind)] << "}";
}

}  // namespace qdex

namespace qdex::test {

// A phone's vCard 2.1: quoted-printable UTF-8 with soft line breaks (one of
// them inside a two-byte character), bare type parameters, CRLF.
inline const std::string kVcard21Phone =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
    "TEL;CELL:+49 171 1234567\r\n"
    "TEL;HOME;VOICE:089 123456\r\n"
    "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 5=0D=0A=\r\n"
    "Hinterhaus;M=C3=BCnchen;BY;80331;Deutschland\r\n"
    "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Erste Zeile=0D=0AZweite Zeile ist etwas l=C3=\r\n"
    "=A4nger\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=ISO-8859-1:Dupr\xE9;Ren\xE9\r\n"
    "TEL;WORK;FAX:+33 1 23 45 67 89\r\n"
    "END:VCARD\r\n";

// An address book's vCard 3.0 with LF line ends: grouped properties with
// their own labels, a typographic apostrophe, escaped commas, a folded
// note, several types per telephone.
inline const std::string kVcard30AddressBook =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.0//EN\n"
    "N:O\xE2\x80\x99"
    "Brien;Se\xC3\xA1n;;;\n"
    "FN:Se\xC3\xA1n O\xE2\x80\x99"
    "Brien\n"
    "ORG:Acme\\, Inc.;Sales\n"
    "item1.TEL;type=CELL;type=VOICE;type=pref:+1 (555) 555-0100\n"
    "item2.TEL:+1 555 555 0101\n"
    "item2.X-ABLabel:Grandma\n"
    "item3.ADR;type=HOME;type=pref:;;1 Infinite Loop;Cupertino;CA;95014;United States\n"
    "item3.X-ABADR:us\n"
    "EMAIL;type=INTERNET;type=HOME;type=pref:sean@example.com\n"
    "NOTE:Met at the conference\\, 2019.\\nLine folding is used by every expo\n"
    " rter.\n"
    "REV:2023-04-15T10:15:30Z\n"
    "END:VCARD\n"
    // A card with only a formatted name and a telephone without a type.
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "FN:Mary Ann Jones\n"
    "TEL:555-0199\n"
    "END:VCARD\n"
    // A firm: empty N, the formatted name is the organisation.
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "N:;;;;\n"
    "FN:Acme Hardware\n"
    "ORG:Acme Hardware;\n"
    "TEL;TYPE=WORK:555-0123\n"
    "END:VCARD\n";

// The vCard 4.0 of the author of RFC 6350, as its own example writes it:
// a folded ADR, tel: URIs with quoted type lists, an extension.
inline const std::string kVcard40Rfc =
    "BEGIN:VCARD\r\n"
    "VERSION:4.0\r\n"
    "FN:Simon Perreault\r\n"
    "N:Perreault;Simon;;;ing. jr,M.Sc.\r\n"
    "BDAY:--0203\r\n"
    "ANNIVERSARY:20090808T1430-0500\r\n"
    "GENDER:M\r\n"
    "LANG;PREF=1:fr\r\n"
    "LANG;PREF=2:en\r\n"
    "ORG;TYPE=work:Viagenie\r\n"
    "ADR;TYPE=work:;Suite D2-630;2875 Laurier;\r\n"
    " Quebec;QC;G1V 2M2;Canada\r\n"
    "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
    "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\r\n"
    "EMAIL;TYPE=work:simon.perreault@viagenie.ca\r\n"
    "GEO;TYPE=work:geo:46.772673,-71.282945\r\n"
    "KEY;TYPE=work;VALUE=uri:\r\n"
    " http://www.viagenie.ca/simon.perreault/simon.asc\r\n"
    "TZ:-0500\r\n"
    "URL;TYPE=home:http://nomis80.org\r\n"
    "END:VCARD\r\n";

inline void SetPhone(CardRecord& card, int k, std::string_view number, std::string_view label) {
  card.Phones[k].Number = number;
  card.Phones[k].Label = label;
}

inline std::string Texts(const CardRecord& card) {
  std::string out;
  for (int i = 0; i < kTextFieldCount; ++i) {
    out += std::string(CardTextView(card, StoredField(i))) + "|";
  }
  return out;
}

inline std::vector<std::string> NoteLines(const CardRecord& card) {
  std::vector<std::string> lines;
  for (const auto& n : card.Notes) lines.push_back(n.Str());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace qdex::test
