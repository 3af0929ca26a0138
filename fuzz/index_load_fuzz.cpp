// The index loader and its check on any file: the first four bytes give the
// data file's size, the rest is QDEX.IDX. Loading never reads out of bounds
// (a partial record is the fatal read error), and after CheckIndex every
// entry left undamaged lies in card space, apart from every other entry's
// bytes. The check made while loading, when it sees the load through,
// finds exactly what CheckIndex finds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/memory_file_system.h"
#include "platform/pc_error.h"
#include "store/header.h"
#include "store/index_check.h"
#include "store/index_file.h"

namespace {

struct Span {
  std::int64_t Start, End;
};

// The bytes an entry claims, cut to the card space of the file.
Span Claimed(const qdex::IndexNode& node, std::int64_t data_size) {
  std::int64_t start = std::max<std::int64_t>(node.Pos, qdex::kHeaderSize);
  std::int64_t end = std::min<std::int64_t>(std::int64_t{node.Pos} + node.Len, data_size);
  return {start, std::max(start, end)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qdex;
  if (size < 4) return 0;
  std::int64_t data_size = data[0] | (data[1] << 8) | (data[2] << 16) | ((data[3] & 0x7F) << 24);
  fuzz::MemoryFileSystem fs;
  fs.Put("QDEX.IDX", fuzz::MemoryFileSystem::Bytes(data + 4, data + size));
  NameIndex index;
  KeyOrderCheck along(data_size);
  try {
    if (LoadIndex(index, fs, "QDEX.IDX", &along) != kIndexOk) __builtin_trap();
  } catch (const RuntimeError& e) {
    // Only a partial record at the end may fail the load.
    if ((size - 4) % kIndexRecordSize == 0 || e.Code != kErrDiskRead) __builtin_trap();
    return 0;
  }
  std::vector<NodeRef> entries = PreOrder(index);
  std::vector<bool> marked_along;
  for (NodeRef at : entries) marked_along.push_back(index[at].Damaged);
  std::int32_t damaged = CheckIndex(index, data_size);
  if (!along.GaveUp()) {
    if (along.Damaged() != damaged) __builtin_trap();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (index[entries[i]].Damaged != marked_along[i]) __builtin_trap();
    }
  }

  if (entries.size() != (size - 4) / kIndexRecordSize) __builtin_trap();
  std::int32_t marked = 0;
  for (NodeRef at : entries) {
    const IndexNode& node = index[at];
    if (node.Damaged) {
      ++marked;
      continue;
    }
    if (!InCardSpace(node.Pos, node.Len, data_size)) __builtin_trap();
  }
  if (marked != damaged) __builtin_trap();
  // Every pair (for small files): an undamaged entry shares no byte with any
  // other entry's claimed bytes.
  if (entries.size() <= 200) {
    for (NodeRef a : entries) {
      if (index[a].Damaged) continue;
      Span sa = Claimed(index[a], data_size);
      if (sa.Start == sa.End) continue;  // no byte to share
      for (NodeRef b : entries) {
        if (a == b) continue;
        Span sb = Claimed(index[b], data_size);
        if (sb.Start < sb.End && sa.Start < sb.End && sb.Start < sa.End) __builtin_trap();
      }
    }
  }
  return 0;
}
