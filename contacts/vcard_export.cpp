// What an export adds to a card's vCard for other programs: its UID, the
// standard types of its telephones, and whether it is a firm.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "contacts/phone_types.h"
#include "contacts/vcard.h"
#include "platform/letter_fold.h"

namespace qdex {
namespace {

constexpr std::string_view kUidPrefix = "qdex-";
constexpr std::size_t kUidHexDigits = 16;

enum PhoneType : unsigned {
  kHome = 1,
  kWork = 2,
  kCell = 4,
  kFax = 8,
  kPager = 16,
  kVoice = 32,
};

constexpr std::array<std::string_view, 6> kTypeNames = {"home", "work",  "cell",
                                                        "fax",  "pager", "voice"};

// Where a label word counts: as a word of its own, or also at the start of
// a longer one ("Mobiltelefon", "Privatnummer"), or also at its end
// ("Diensthandy", "Telefax").
enum class Affix : std::uint8_t { kWhole, kStart, kEither };
using enum Affix;

// Label words, folded (upper case, no accents), and the type each means.
struct LabelWord {
  std::string_view Word;
  unsigned Type;
  Affix Where;
};

constexpr LabelWord kLabelWords[] = {
    // cell
    {"CELL", kCell, kWhole},
    {"CELLPHONE", kCell, kWhole},
    {"CELLULAR", kCell, kWhole},
    {"MOBIL", kCell, kStart},  // mobile, Mobiltelefon
    {"MOBIEL", kCell, kWhole},
    {"HANDY", kCell, kEither},
    {"MOVIL", kCell, kWhole},
    {"CELULAR", kCell, kWhole},
    {"PORTABLE", kCell, kWhole},
    {"CELLULARE", kCell, kWhole},
    {"TELEFONINO", kCell, kWhole},
    {"TELEMOVEL", kCell, kWhole},
    {"NATEL", kCell, kWhole},
    {"KOMORKA", kCell, kWhole},
    {"IPHONE", kCell, kWhole},
    {"GSM", kCell, kWhole},
    // home
    {"HOME", kHome, kStart},
    {"PRIVAT", kHome, kStart},  // privat, private, Privatnummer
    {"PRIVE", kHome, kWhole},
    {"PRIVADO", kHome, kWhole},
    {"PRIVATO", kHome, kWhole},
    {"PRIV", kHome, kWhole},
    {"CASA", kHome, kWhole},
    {"MAISON", kHome, kWhole},
    {"DOMICILE", kHome, kWhole},
    {"ZUHAUSE", kHome, kWhole},
    {"DAHEIM", kHome, kWhole},
    {"WOHNUNG", kHome, kWhole},
    {"THUIS", kHome, kWhole},
    {"HJEM", kHome, kWhole},
    {"HEM", kHome, kWhole},
    {"KOTI", kHome, kWhole},
    {"DOM", kHome, kWhole},
    {"RESIDENCE", kHome, kWhole},
    {"PARTICULIER", kHome, kWhole},
    // work
    {"WORK", kWork, kStart},
    {"OFFICE", kWork, kStart},
    {"BUSINESS", kWork, kWhole},
    {"COMPANY", kWork, kWhole},
    {"BURO", kWork, kEither},
    {"BUERO", kWork, kEither},
    {"ARBEIT", kWork, kStart},
    {"GESCHAFT", kWork, kStart},  // Geschäft, geschäftlich
    {"GESCHAEFT", kWork, kStart},
    {"DIENST", kWork, kStart},  // dienstlich, Diensthandy
    {"FIRMA", kWork, kStart},
    {"FIRMEN", kWork, kStart},
    {"TRABAJO", kWork, kWhole},
    {"OFICINA", kWork, kWhole},
    {"EMPRESA", kWork, kWhole},
    {"BUREAU", kWork, kWhole},
    {"TRAVAIL", kWork, kWhole},
    {"PROFESSIONNEL", kWork, kWhole},
    {"PRO", kWork, kWhole},
    {"UFFICIO", kWork, kWhole},
    {"LAVORO", kWork, kWhole},
    {"AZIENDA", kWork, kWhole},
    {"WERK", kWork, kWhole},
    {"KANTOOR", kWork, kWhole},
    {"ZAKELIJK", kWork, kWhole},
    {"ARBETE", kWork, kWhole},
    {"JOBB", kWork, kWhole},
    {"JOB", kWork, kWhole},
    {"TRABALHO", kWork, kWhole},
    {"ESCRITORIO", kWork, kWhole},
    {"PRACA", kWork, kWhole},
    // fax
    {"FAX", kFax, kEither},
    {"TELEFAX", kFax, kWhole},
    {"TELECOPIE", kFax, kWhole},
    {"FACSIMILE", kFax, kWhole},
    // pager
    {"PAGER", kPager, kWhole},
    {"BEEPER", kPager, kWhole},
    {"PIEPER", kPager, kWhole},
    {"BIPER", kPager, kWhole},
    {"BUSCAPERSONAS", kPager, kWhole},
    {"CERCAPERSONE", kPager, kWhole},
    {"SEMAFOON", kPager, kWhole},
    // voice
    {"VOICE", kVoice, kWhole},
    {"PHONE", kVoice, kEither},  // telephone, Homephone
    {"TEL", kVoice, kWhole},
    {"TELEFON", kVoice, kEither},
    {"TELEFONO", kVoice, kWhole},
    {"FESTNETZ", kVoice, kWhole},
    {"LANDLINE", kVoice, kWhole},
    {"FIXE", kVoice, kWhole},
    {"FIJO", kVoice, kWhole},
    {"FISSO", kVoice, kWhole},
};

// The entries by the first letter of their word (all are A to Z), and
// those that may also stand at a word's end: a word is held against the few
// entries that can match it.
struct WordLists {
  std::array<std::array<std::uint8_t, 24>, 26> ByFirst{};
  std::array<std::uint8_t, 26> FirstCount{};
  std::array<std::uint8_t, 16> AtEnd{};
  std::uint8_t AtEndCount = 0;
};

constexpr WordLists MakeWordLists() {
  WordLists lists;
  for (std::size_t i = 0; i < std::size(kLabelWords); ++i) {
    const LabelWord& entry = kLabelWords[i];
    const auto letter = static_cast<std::size_t>(entry.Word.front() - 'A');
    if (letter >= 26) throw "a word that does not start with A to Z";
    std::uint8_t& count = lists.FirstCount[letter];
    if (count == lists.ByFirst[letter].size()) throw "a list is too short";
    lists.ByFirst[letter][count++] = static_cast<std::uint8_t>(i);
    if (entry.Where == kEither) {
      if (lists.AtEndCount == lists.AtEnd.size()) throw "the list of word ends is too short";
      lists.AtEnd[lists.AtEndCount++] = static_cast<std::uint8_t>(i);
    }
  }
  return lists;
}

constexpr WordLists kWordLists = MakeWordLists();

// The types of a word (never empty).
unsigned TypesOfWord(std::string_view word) {
  unsigned types = 0;
  const auto letter = static_cast<std::size_t>(static_cast<std::uint8_t>(word.front())) - 'A';
  if (letter < 26) {
    for (std::size_t n = 0; n < kWordLists.FirstCount[letter]; ++n) {
      const LabelWord& entry = kLabelWords[kWordLists.ByFirst[letter][n]];
      if (word == entry.Word || (entry.Where != kWhole && word.starts_with(entry.Word))) {
        types |= entry.Type;
      }
    }
  }
  for (std::size_t n = 0; n < kWordLists.AtEndCount; ++n) {
    const LabelWord& entry = kLabelWords[kWordLists.AtEnd[n]];
    if (word.ends_with(entry.Word)) types |= entry.Type;
  }
  return types;
}

// 64-bit FNV-1a: the same bytes give the same value on every host and in
// every version, as a UID must.
std::uint64_t NameHash(std::string_view last_name, std::string_view first_name) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  auto add = [&hash](std::string_view bytes) {
    for (char c : bytes) {
      hash ^= static_cast<std::uint8_t>(c);
      hash *= 0x100000001b3u;
    }
  };
  add(last_name);
  add("\x1C");  // a separator no name holds
  add(first_name);
  return hash;
}

std::string UidOf(std::uint64_t hash, int place) {
  std::array<char, kCardUidLongest> uid;
  char* const end = PutCardUid(uid.data(), hash, place);
  return std::string(uid.data(), end);
}

constexpr std::size_t kRecentLabelBytes = 16;

}  // namespace

bool IsFirmCard(const CardRecord& card) { return card.FirstName.Empty() && !card.LastName.Empty(); }

namespace {

PhoneTypeText TypesOfLabel(std::string_view label) {
  // A label is short: it is folded on the stack.
  std::array<char, 64> buffer;
  std::string long_label;
  std::string_view folded;
  if (label.size() <= buffer.size()) {
    for (std::size_t i = 0; i < label.size(); ++i) buffer[i] = FoldLetter(label[i]);
    folded = std::string_view(buffer.data(), label.size());
  } else {
    long_label = FoldText(label);
    folded = long_label;
  }
  unsigned types = 0;
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && !IsCp437Letter(folded[i])) ++i;
    const std::size_t start = i;
    while (i < folded.size() && IsCp437Letter(folded[i])) ++i;
    if (i > start) types |= TypesOfWord(folded.substr(start, i - start));
  }
  PhoneTypeText out;
  for (std::size_t t = 0; t < kTypeNames.size(); ++t) {
    if ((types & (1u << t)) != 0) out.Add(kTypeNames[t]);
  }
  return out;
}

// The labels of an export are mostly the same few words: the last ones
// met, by their length and first byte, with their types.
struct RecentLabel {
  std::array<char, kRecentLabelBytes> Label{};
  std::size_t Size = kRecentLabelBytes + 1;  // none yet
  PhoneTypeText Types;
};

}  // namespace

PhoneTypeText PhoneTypesOf(std::string_view label) {
  if (label.empty() || label.size() > kRecentLabelBytes) return TypesOfLabel(label);
  thread_local std::array<RecentLabel, 16> recent;
  RecentLabel& slot =
      recent[(label.size() * 7 + static_cast<std::uint8_t>(label.front())) % recent.size()];
  if (slot.Size != label.size() ||
      std::memcmp(slot.Label.data(), label.data(), label.size()) != 0) {
    std::memcpy(slot.Label.data(), label.data(), label.size());
    slot.Size = label.size();
    slot.Types = TypesOfLabel(label);
  }
  return slot.Types;
}

std::string StandardPhoneTypes(std::string_view label) {
  return std::string(PhoneTypesOf(label).View());
}

std::string CardUid(const CardRecord& card, int place) {
  return UidOf(NameHash(card.LastName.View(), card.FirstName.View()), place);
}

bool IsCardUid(std::string_view text) {
  if (!text.starts_with(kUidPrefix)) return false;
  text.remove_prefix(kUidPrefix.size());
  if (text.size() < kUidHexDigits + 2 || text[kUidHexDigits] != '-') return false;
  for (std::size_t i = 0; i < kUidHexDigits; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  std::string_view place = text.substr(kUidHexDigits + 1);
  if (place.size() > 9 || place[0] < '1' || place[0] > '9') return false;
  for (char c : place) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string VcardUids::Next(const CardRecord& card) {
  // Cards of the same names share a hash; the count is their place.
  return Next(card.LastName.View(), card.FirstName.View());
}

std::string VcardUids::Next(std::string_view last_name, std::string_view first_name) {
  return NextOf(HashOf(last_name, first_name));
}

std::uint64_t VcardUids::HashOf(std::string_view last_name, std::string_view first_name) const {
  const std::uint64_t hash = NameHash(last_name, first_name);
  if (!slots_.empty()) __builtin_prefetch(&slots_[SlotOf(hash, slots_.size() - 1)]);
  return hash;
}

std::string VcardUids::NextOf(std::uint64_t hash) { return UidOf(hash, NextPlaceOf(hash)); }

int VcardUids::NextPlaceOf(std::uint64_t hash) { return ++PlaceOf(hash); }

namespace {

// The sixteen hexadecimal digits of value, the highest first.
char* PutHexDigits(char* to, std::uint64_t value) {
#if defined(__SSE2__)
  // Each byte of the value, the highest first, split into its two
  // nibbles side by side; a nibble above 9 is a letter, 39 further on.
  const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(value)));
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i nibbles = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles),
                                            _mm_and_si128(bytes, low_nibbles));
  const __m128i letters =
      _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8(39));
  const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), digits);
  return to + 16;
#else
  constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) *to++ = kHex[(value >> shift) & 0xF];
  return to;
#endif
}

}  // namespace

char* PutCardUid(char* to, std::uint64_t hash, int place) {
  to = std::copy(kUidPrefix.begin(), kUidPrefix.end(), to);
  to = PutHexDigits(to, hash);
  *to++ = '-';
  // A place is 1 or more (one below would still be written as a number).
  if (place < 0) *to++ = '-';
  return PutDecimal(to,
                    place < 0 ? 0u - static_cast<unsigned>(place) : static_cast<unsigned>(place));
}

int& VcardUids::PlaceOf(std::uint64_t hash) {
  // Open addressing with linear probing; a slot whose count is 0 is free.
  // The table is kept at most half full.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.Count == 0) {
      slot.Hash = hash;
      ++used_;
      return slot.Count;
    }
    if (slot.Hash == hash) return slot.Count;
  }
}

std::size_t VcardUids::SlotOf(std::uint64_t hash, std::size_t mask) {
  // The hash's bits mixed once more, so that any of them may choose.
  hash ^= hash >> 29;
  hash *= 0xbf58476d1ce4e5b9u;
  hash ^= hash >> 32;
  return static_cast<std::size_t>(hash) & mask;
}

void VcardUids::Reserve(std::size_t names) {
  // At most half full, and a hint past any store's size is not taken.
  constexpr std::size_t kMostReserved = std::size_t{1} << 24;
  std::size_t size = slots_.empty() ? 1024 : slots_.size();
  while (size < 2 * std::min(names, kMostReserved)) size *= 2;
  if (size > slots_.size()) Resize(size);
}

void VcardUids::Grow() { Resize(slots_.empty() ? 1024 : 2 * slots_.size()); }

void VcardUids::Resize(std::size_t size) {
  // Zeroed memory: every slot free.
  LargeMemory memory;
  if (!memory.Allocate(size * sizeof(Slot))) throw std::bad_alloc();
  const std::span<const Slot> old = slots_;
  slots_ = std::span(static_cast<Slot*>(memory.Data()), size);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.Count == 0) continue;
    std::size_t at = SlotOf(slot.Hash, mask);
    while (slots_[at].Count != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
  memory_ = std::move(memory);
}

}  // namespace qdex
