// A whole store from any pair of files: the first two bytes give the length
// of QDEX.IDX, which follows; the rest is QDEX.DAT behind a default header.
// Opening, walking every card, adding, deleting and packing never write into
// the header, past the end of the file or over bytes another entry claims,
// and the pack keeps every card but those it reports left out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/memory_file_system.h"
#include "platform/pc_error.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "store/header.h"
#include "store/index_check.h"
#include "store/index_file.h"
#include "store/pack.h"

namespace {

using namespace qdex;

struct Span {
  std::int64_t Start, End;
};

// Every entry's claimed bytes within the card space.
std::vector<Span> ClaimedSpans(const Store& store) {
  std::vector<Span> spans;
  for (NodeRef at : PreOrder(store.Index())) {
    const IndexNode& node = store.Index()[at];
    std::int64_t start = std::max<std::int64_t>(node.Pos, kHeaderSize);
    std::int64_t end = std::min<std::int64_t>(std::int64_t{node.Pos} + node.Len, store.DataSize());
    if (start < end) spans.push_back({start, end});
  }
  return spans;
}

// Adds a card and checks where its bytes went: behind the header, not past
// the end, and over no byte that another entry claimed.
void AddWatched(Store& store, fuzz::MemoryFileSystem& fs, const char* name) {
  std::vector<Span> before = ClaimedSpans(store);
  std::int64_t size_before = store.DataSize();
  std::vector<Span> writes;
  fs.OnWrite = [&](const std::string& path, std::int64_t pos, std::size_t n) {
    if (path == kDataFileName) writes.push_back({pos, pos + static_cast<std::int64_t>(n)});
  };
  CardRecord card = BlankCardRecord();
  card.LastName = name;
  AddCard(store, card);
  fs.OnWrite = nullptr;
  for (const Span& w : writes) {
    if (w.Start < static_cast<std::int64_t>(kHeaderSize) || w.Start > size_before) {
      __builtin_trap();
    }
    // An append lies behind every claimed byte; a hole's bytes are claimed
    // by the hole alone, which CheckIndex made sure of.
    if (w.Start < size_before) {
      int claimants = 0;
      for (const Span& s : before) claimants += s.Start < w.End && w.Start < s.End;
      if (claimants > 1) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t index_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  // Whole records only: a partial one is a fatal read error, tested elsewhere.
  index_size -= index_size % kIndexRecordSize;
  const std::uint8_t* index_bytes = data + 2;
  const std::uint8_t* card_bytes = index_bytes + index_size;
  std::size_t card_size = size - 2 - index_size;

  fuzz::MemoryFileSystem fs;
  DataFileHeader header;
  SetHeaderDefaults(header);
  HeaderBlock block = EncodeHeader(header);
  fuzz::MemoryFileSystem::Bytes dat(block.begin(), block.end());
  dat.insert(dat.end(), card_bytes, card_bytes + card_size);
  fs.Put(kDataFileName, dat);
  fs.Put(kIndexFileName, fuzz::MemoryFileSystem::Bytes(index_bytes, index_bytes + index_size));
  Store store(fs);
  OpenStore(store, kDataFileName, kIndexFileName);

  // Every card can be shown.
  CardRecord card;
  FirstCard(store, card);
  std::size_t entries = TreeSize(store.Index());
  for (std::size_t i = 0; i <= entries && store.Index().Root != kNoNode; ++i) NextCard(store, card);

  AddWatched(store, fs, "Fuzz");
  // Delete a card (never the only one), then add into what was freed.
  if (EntryCount(store.Index()) > 1) {
    FirstCard(store, card);
    NextCard(store, card);
    if (!IsHoleKey(store.Index().CurrentEntry().Key.View())) DeleteCard(store, card);
  }
  AddWatched(store, fs, "Again");

  // The pack keeps every card it does not report.
  std::int32_t cards = EntryCount(store.Index());
  std::int32_t left_out = 0;
  PackProgress progress;
  progress.LeftOut = [&](std::int32_t n) { left_out = n; };
  PackStore(store, progress);
  if (EntryCount(store.Index()) != cards - left_out) __builtin_trap();
  if (store.DamagedEntries() != 0) __builtin_trap();
  return 0;
}
