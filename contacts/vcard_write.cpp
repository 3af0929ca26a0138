// The vCard 4.0 writer: every card as UTF-8 content lines, escaped,
// folded at 75 octets and ended by CRLF.
#include <algorithm>
#include <string>
#include <string_view>

#include "contacts/cp437_text.h"
#include "contacts/vcard.h"
#include "platform/ascii_text.h"
#include "platform/cp437.h"
#include "platform/version.h"

namespace qdex {
namespace {

// vCard 4.0 text escapes: backslash, comma and semicolon (a card text
// holds no line break: control bytes are written as their glyphs).
// Card bytes as escaped UTF-8, without a copy in between.
// Runs of plain bytes are appended whole.
void AppendEscapedText(std::string& out, std::string_view cp437) {
  std::size_t run = 0;  // the plain bytes not yet appended
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const char c = cp437[i];
    const auto b = static_cast<std::uint8_t>(c);
    const bool escaped = c == '\\' || c == ',' || c == ';';
    if (b >= 0x20 && b < 0x7F && !escaped) continue;
    out.append(cp437.substr(run, i - run));
    if (escaped) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
    run = i + 1;
  }
  out.append(cp437.substr(run));
}

// A parameter value: bare when it is a plain token, else quoted, with the
// caret escapes for a quotation mark and a caret.
void AppendParamValue(std::string& out, std::string_view utf8) {
  const bool plain = !utf8.empty() && std::all_of(utf8.begin(), utf8.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (plain) {
    out.append(utf8);
    return;
  }
  out.push_back('"');
  for (char c : utf8) {
    if (c == '^') {
      out.append("^^");
    } else if (c == '"') {
      out.append("^'");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// Folds the content line that starts at start and runs to the end of out,
// in place, so that no line passes 75 octets and no UTF-8 sequence is
// split, and ends it with CRLF.
void FoldLastLine(std::string& out, std::size_t start) {
  std::size_t limit = 75;
  while (out.size() - start > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(out[start + cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = limit;  // not UTF-8 at all: cut where the octets end
    out.insert(start + cut, "\r\n ");
    start += cut + 3;
    limit = 74;
  }
  out.append("\r\n");
}

// The content lines of one card, written straight into out and each
// folded there only when it is longer than a line may be.
class ContentLines {
 public:
  explicit ContentLines(std::string& out) : out_(out) {}

  // Starts a line with its name (and the colon, or the parameters that
  // follow); gives the text that the rest of the line is appended to.
  std::string& Begin(std::string_view name) {
    start_ = out_.size();
    out_.append(name);
    return out_;
  }
  void End() { FoldLastLine(out_, start_); }

 private:
  std::string& out_;
  std::size_t start_ = 0;
};

// N and FN from the names (FN from the c/o line when there are none). A
// firm, a card with a last name and no first name, has an empty N: its
// name is its FN and its ORG.
void AppendNames(ContentLines& lines, const CardRecord& card) {
  std::string& out = lines.Begin("N:");
  if (!IsFirmCard(card)) {
    AppendEscapedText(out, card.LastName.View());
    out += ';';
    AppendEscapedText(out, card.FirstName.View());
    out += ";;;";
  } else {
    out += ";;;;";
  }
  lines.End();

  lines.Begin("FN:");
  if (!card.FirstName.Empty()) AppendEscapedText(out, card.FirstName.View());
  if (!card.FirstName.Empty() && !card.LastName.Empty()) out += ' ';
  AppendEscapedText(out, card.LastName.View());
  if (card.FirstName.Empty() && card.LastName.Empty()) AppendEscapedText(out, card.CareOf.View());
  lines.End();
}

// A firm's ORG is its name, its c/o line the unit after it; a person's ORG
// is the c/o line.
void AppendOrganization(ContentLines& lines, const CardRecord& card) {
  if (IsFirmCard(card)) {
    std::string& out = lines.Begin("ORG:");
    AppendEscapedText(out, card.LastName.View());
    if (!card.CareOf.Empty()) {
      out += ';';
      AppendEscapedText(out, card.CareOf.View());
    }
    lines.End();
  } else if (!card.CareOf.Empty()) {
    AppendEscapedText(lines.Begin("ORG:"), card.CareOf.View());
    lines.End();
  }
}

// One ADR with both address lines as its street.
void AppendAddress(ContentLines& lines, const CardRecord& card) {
  if (card.Address1.Empty() && card.Address2.Empty() && card.City.Empty() && card.State.Empty() &&
      card.Zip.Empty()) {
    return;
  }
  std::string& out = lines.Begin("ADR:;;");
  AppendEscapedText(out, card.Address1.View());
  if (!card.Address2.Empty()) {
    out += "\\n";
    AppendEscapedText(out, card.Address2.View());
  }
  out += ';';
  AppendEscapedText(out, card.City.View());
  out += ';';
  AppendEscapedText(out, card.State.View());
  out += ';';
  AppendEscapedText(out, card.Zip.View());
  out += ';';
  lines.End();
}

// Every slot up to the last one in use, so that each telephone keeps its
// place (an unused slot in between is an empty TEL). A label that means a
// standard type gives the TEL that TYPE, the label itself riding along as
// the parameter X-ABLABEL, on an ungrouped line (some address books pass
// over grouped properties); a label that means none stands as the
// X-ABLabel of the TEL's group, which address books show as its label.
void AppendPhones(ContentLines& lines, const CardRecord& card) {
  int used = 0;
  for (int k = 0; k < kPhoneCount; ++k) {
    if (!card.Phones[k].Number.Empty() || !card.Phones[k].Label.Empty()) used = k + 1;
  }
  int groups = 0;
  for (int k = 0; k < used; ++k) {
    const std::string_view label = card.Phones[k].Label.View();
    const std::string types = StandardPhoneTypes(label);
    std::string group;
    if (!label.empty() && types.empty()) group = "item" + std::to_string(++groups) + ".";
    std::string& out = lines.Begin(group);
    out += "TEL";
    if (!types.empty()) {
      // A label that is its type word ("home", "Fax") is the type as written.
      const bool is_type = SameAsciiText(label, types);
      out += ";TYPE=";
      out += is_type ? label : std::string_view(types);
      if (!is_type) {
        out += ";X-ABLABEL=";
        AppendParamValue(out, Cp437ToUtf8(label));
      }
    }
    out += ':';
    AppendEscapedText(out, card.Phones[k].Number.View());
    lines.End();
    if (!group.empty()) {
      AppendEscapedText(lines.Begin(group + "X-ABLabel:"), label);
      lines.End();
    }
  }
}

// The note lines up to the last one in use, as one NOTE.
void AppendNotes(ContentLines& lines, const CardRecord& card) {
  int notes = 0;
  for (int j = 0; j < kNoteLines; ++j) {
    if (!card.Notes[j].Empty()) notes = j + 1;
  }
  if (notes == 0) return;
  std::string& out = lines.Begin("NOTE:");
  for (int j = 0; j < notes; ++j) {
    if (j > 0) out += "\\n";
    AppendEscapedText(out, card.Notes[j].View());
  }
  lines.End();
}

}  // namespace

const std::string& VcardProductId() {
  static const std::string id =
      std::string(kVcardProductPrefix) + "QDEX " + std::string(kQdexVersion) + "//EN";
  return id;
}

void AppendVcard(std::string& out, const CardRecord& card, CalendarDate today,
                 std::string_view uid) {
  out.append("BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:");
  out.append(VcardProductId()).append("\r\n");
  out.append("UID:").append(uid).append("\r\n");
  ContentLines lines(out);
  if (IsFirmCard(card)) out.append("KIND:org\r\n");
  AppendNames(lines, card);
  AppendOrganization(lines, card);
  AppendAddress(lines, card);
  AppendPhones(lines, card);
  AppendNotes(lines, card);
  if (std::string iso = PackedDateToIso(card.Date, today); !iso.empty()) {
    iso.erase(std::remove(iso.begin(), iso.end(), '-'), iso.end());
    lines.Begin("REV:").append(iso).append("T000000");
    lines.End();
  }
  out.append("END:VCARD\r\n");
}

std::string WriteVcards(std::span<const CardRecord> cards) {
  std::string out;
  out.reserve(cards.size() * 256);
  const CalendarDate today = TodayDate();
  VcardUids uids;
  for (const CardRecord& card : cards) AppendVcard(out, card, today, uids.Next(card));
  return out;
}

}  // namespace qdex
