// DecodeCard and RecordIsWhole on any bytes read from a record's position:
// neither reads or writes out of bounds, every decoded text fits its field,
// and a record found whole encodes back to exactly its own bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "store/card_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdex;
  std::span<const std::uint8_t> bytes(data, size);
  CardRecord card = DecodeCard(bytes);
  for (int i = 0; i < kTextFieldCount; ++i) {
    std::string_view text = CardTextView(card, StoredField(i));
    if (text.size() > CardText(card, StoredField(i)).Capacity) __builtin_trap();
  }
  if (RecordIsWhole(bytes)) {
    std::size_t length = static_cast<std::size_t>(bytes[1] | (bytes[2] << 8));
    PackedCard again = EncodeCard(card);
    if (again.Length != length) __builtin_trap();
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length),
                    again.Bytes.begin())) {
      __builtin_trap();
    }
  }
  // Whatever was decoded encodes to a whole record.
  PackedCard packed = EncodeCard(card);
  if (!RecordIsWhole(packed.Record())) __builtin_trap();
  if (!SameCard(DecodeCard(packed.Record()), card)) __builtin_trap();
  return 0;
}
