// The header reader on any 1024 bytes (shorter inputs are padded with
// zeros, longer ones cut): decoding never reads out of bounds, and what it
// gives survives writing and reading back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "store/header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdex;
  HeaderBlock block{};
  std::copy_n(data, std::min(size, kHeaderSize), block.begin());
  DataFileHeader header = DecodeHeader(block);
  HeaderBlock written = EncodeHeader(header);
  HeaderBlock rewritten = EncodeHeader(DecodeHeader(written));
  if (written != rewritten) __builtin_trap();
  return 0;
}
