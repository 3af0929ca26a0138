#include "merge/source_pair.h"

#include <algorithm>
#include <span>

#include "platform/file_identity.h"
#include "platform/pc_error.h"
#include "store/byte_order.h"
#include "store/header.h"
#include "store/index_check.h"
#include "store/index_file.h"
#include "store/name_index.h"

namespace qdex {
namespace {

constexpr std::size_t kRecordsPerBlock = 1680;  // about 64 KB per read
// The report names this many passed-over entries at most; the count is
// always the whole.
constexpr std::size_t kMaxReportedEntries = 1000;

std::string Place(const char* operation, const std::string& file) {
  return std::string(operation) + " " + file;
}

[[noreturn]] void FailSource(const char* operation, const std::string& file, int pc_error) {
  throw RuntimeError(pc_error, Place(operation, file));
}

[[noreturn]] void FailSourceHost(const char* operation, const std::string& file, int host_errno) {
  FailSource(operation, file, PcErrorFromErrno(host_errno, IoKind::Read));
}

// A regular file opened for reading, with its size; null when it cannot be.
std::unique_ptr<FileHandle> OpenForReading(FileSystem& fs, const std::string& path,
                                           std::int64_t& size) {
  // A pipe or a device must not be opened at all: opening may wait forever.
  FileIdentity identity;
  if (!IdentifyFile(path, identity) || !identity.Regular) return nullptr;
  int error = 0;
  std::unique_ptr<FileHandle> file = fs.Open(path, OpenMode::ReadOnly, &error);
  if (!file) return nullptr;
  size = file->Size(&error);
  if (size < 0) return nullptr;
  return file;
}

}  // namespace

SourceOpen OpenSourcePair(FileSystem& fs, const std::string& name, SourcePair& source) {
  source.IndexName = name + ".IDX";
  source.DataName = name + ".DAT";
  source.Index = OpenForReading(fs, source.IndexName, source.IndexSize);
  if (!source.Index) return SourceOpen::IndexMissing;
  source.Data = OpenForReading(fs, source.DataName, source.DataSize);
  if (!source.Data) {
    source.Index.reset();
    return SourceOpen::DataMissing;
  }
  source.Block.clear();
  source.BlockStart = 0;
  source.NextRecord = 0;
  source.HeldData.clear();
  source.DataHeld = false;
  source.CardBytesPos = -1;
  source.Checked = false;
  source.Damaged.clear();
  source.PassedOver.clear();
  source.TakenByDamaged.clear();
  return SourceOpen::Opened;
}

bool SourceIsStore(const SourcePair& source, const Store& store) {
  for (const std::string& ours : {source.IndexName, source.DataName}) {
    for (const std::string& theirs : {store.DataPath(), store.Index().FileName}) {
      if (SameFile(ours, theirs)) return true;
    }
  }
  return false;
}

namespace {

// Checks the whole records of NAME.IDX against NAME.DAT, reading the file in
// blocks of its own; a partial record at the end is left to the reads of
// the merge.
void CheckSourceIndex(SourcePair& source) {
  source.Checked = true;
  const std::int64_t records = source.IndexSize / static_cast<std::int64_t>(kIndexRecordSize);
  std::vector<EntryPlace> places;
  places.reserve(static_cast<std::size_t>(records));
  std::vector<std::uint8_t> block(kRecordsPerBlock * kIndexRecordSize);
  for (std::int64_t at = 0; at < records;) {
    const std::int64_t want = std::min<std::int64_t>(records - at, kRecordsPerBlock);
    const auto bytes = static_cast<std::size_t>(want) * kIndexRecordSize;
    IoResult got = source.Index->ReadAt(at * static_cast<std::int64_t>(kIndexRecordSize),
                                        std::span<std::uint8_t>(block).first(bytes));
    if (got.Error != 0) FailSourceHost("ReadSourceEntry", source.IndexName, got.Error);
    // The file is shorter than it was when it was opened.
    if (got.Count < bytes) FailSource("ReadSourceEntry", source.IndexName, kErrDiskRead);
    for (std::size_t r = 0; r < static_cast<std::size_t>(want); ++r) {
      const std::uint8_t* record = &block[r * kIndexRecordSize];
      places.push_back({static_cast<std::int32_t>(GetLe32(record + 21)),
                        static_cast<std::int16_t>(GetLe16(record + 25))});
    }
    at += want;
  }
  CheckPlaces(places, source.DataSize, source.Damaged);
}

}  // namespace

bool ReadSourceEntry(SourcePair& source, SourceEntry& entry) {
  if (!source.Checked) CheckSourceIndex(source);
  if (source.NextRecord >= source.IndexSize) return false;
  if (source.NextRecord + static_cast<std::int64_t>(kIndexRecordSize) > source.IndexSize) {
    // The file's length is not a whole number of records.
    FailSource("ReadSourceEntry", source.IndexName, kErrDiskRead);
  }
  std::int64_t block_end = source.BlockStart + static_cast<std::int64_t>(source.Block.size());
  if (source.NextRecord < source.BlockStart ||
      source.NextRecord + static_cast<std::int64_t>(kIndexRecordSize) > block_end) {
    source.Block.resize(kRecordsPerBlock * kIndexRecordSize);
    IoResult got = source.Index->ReadAt(source.NextRecord, source.Block);
    if (got.Error != 0) FailSourceHost("ReadSourceEntry", source.IndexName, got.Error);
    source.Block.resize(got.Count);
    source.BlockStart = source.NextRecord;
    if (got.Count < kIndexRecordSize) {
      // The file is shorter than it was when it was opened.
      FailSource("ReadSourceEntry", source.IndexName, kErrDiskRead);
    }
  }
  std::span<const std::uint8_t, kIndexRecordSize> record(
      &source.Block[static_cast<std::size_t>(source.NextRecord - source.BlockStart)],
      kIndexRecordSize);
  IndexNode node = DecodeIndexRecord(record);
  entry.Key.assign(node.Key.View());
  entry.Pos = node.Pos;
  entry.Len = node.Len;
  const auto number = static_cast<std::size_t>(source.NextRecord / kIndexRecordSize);
  entry.Damaged = number < source.Damaged.size() && source.Damaged[number];
  source.NextRecord += static_cast<std::int64_t>(kIndexRecordSize);
  return true;
}

namespace {

// The bytes read for an entry: a sound entry's Len bytes at Pos (no more
// than a card buffer holds); for a damaged one, whatever of a card buffer's
// worth lies at Pos within the cards, which is nothing for a Pos in the
// header or past the end. A failing read is fatal; so is a file that has
// shrunk under a sound entry since it was opened.
std::span<const std::uint8_t> EntryBytes(SourcePair& source, const SourceEntry& entry) {
  std::int64_t start = entry.Pos;
  std::int64_t length = 0;
  if (!entry.Damaged) {
    length = std::min<std::int64_t>(entry.Len, kCardBufferSize);
  } else if (InCardSpace(entry.Pos, 0, source.DataSize)) {
    length = std::min<std::int64_t>(kCardBufferSize, source.DataSize - entry.Pos);
  }
  if (length <= 0) return {};
  if (!source.DataHeld && source.DataSize <= source.HoldLimit) {
    source.HeldData.resize(static_cast<std::size_t>(source.DataSize));
    IoResult got = source.Data->ReadAt(0, source.HeldData);
    if (got.Error != 0) FailSourceHost("ReadSourceCard", source.DataName, got.Error);
    // The file may have shrunk since it was opened.
    source.HeldData.resize(got.Count);
    source.DataHeld = true;
  }
  const auto size = static_cast<std::size_t>(length);
  if (source.DataHeld) {
    if (static_cast<std::size_t>(start) + size > source.HeldData.size()) {
      FailSource("ReadSourceCard", source.DataName, kErrDiskRead);
    }
    return std::span<const std::uint8_t>(source.HeldData)
        .subspan(static_cast<std::size_t>(start), size);
  }
  if (source.CardBytesPos != start || source.CardBytes.size() != size) {
    source.CardBytes.resize(size);
    source.CardBytesPos = -1;
    IoResult got = source.Data->ReadAt(start, source.CardBytes);
    if (got.Error != 0) FailSourceHost("ReadSourceCard", source.DataName, got.Error);
    if (got.Count < size) FailSource("ReadSourceCard", source.DataName, kErrDiskRead);
    source.CardBytesPos = start;
  }
  return source.CardBytes;
}

// Why a damaged entry's place cannot be right, or why a sound one holds no
// card.
std::string WhyNoWholeCard(const SourcePair& source, const SourceEntry& entry) {
  const std::int64_t end = std::int64_t{entry.Pos} + entry.Len;
  if (entry.Pos < 0) return "starts before the file";
  if (entry.Pos < static_cast<std::int64_t>(kHeaderSize)) return "starts inside the header";
  if (entry.Pos >= source.DataSize) return "starts past the end of the file";
  if (entry.Len < 0) return "has a negative length";
  if (end > source.DataSize) return "runs past the end of the file";
  if (entry.Damaged) return "shares bytes with another entry";
  if (entry.Len == 0) return "has no length";
  return "holds no whole card";
}

}  // namespace

bool SourceCardIsWhole(SourcePair& source, const SourceEntry& entry, std::string& why) {
  if (!RecordIsWhole(EntryBytes(source, entry))) {
    why = WhyNoWholeCard(source, entry);
    return false;
  }
  if (entry.Damaged && !source.TakenByDamaged.insert(entry.Pos).second) {
    why = "holds the card of an entry before it";
    return false;
  }
  return true;
}

CardRecord ReadSourceCard(SourcePair& source, const SourceEntry& entry) {
  if (IsHoleKey(entry.Key)) return BlankCardRecord();
  return DecodeCard(EntryBytes(source, entry));
}

MergeSource SourceOf(SourcePair& source) {
  MergeSource merge_source;
  merge_source.NextEntry = [&source](SourceEntry& entry) {
    std::string why;
    while (ReadSourceEntry(source, entry)) {
      // Holes are the merge's to pass over.
      if (IsHoleKey(entry.Key) || SourceCardIsWhole(source, entry, why)) return true;
      source.PassedOver.push_back(
          {source.NextRecord / static_cast<std::int64_t>(kIndexRecordSize), entry.Key, why});
    }
    return false;
  };
  merge_source.ReadCard = [&source](const SourceEntry& entry) {
    return ReadSourceCard(source, entry);
  };
  merge_source.Close = [&source] { CloseSourcePair(source); };
  return merge_source;
}

std::vector<std::string> SourcePairReport(const SourcePair& source) {
  std::vector<std::string> lines;
  const std::size_t n = source.PassedOver.size();
  if (n == 0) return lines;
  lines.push_back(std::to_string(n) + (n == 1 ? " entry" : " entries") + " of " + source.IndexName +
                  " held no card and " + (n == 1 ? "was" : "were") + " passed over:");
  std::size_t shown = 0;
  for (const PassedOverEntry& passed : source.PassedOver) {
    if (shown++ == kMaxReportedEntries) {
      lines.push_back("  ... and " + std::to_string(n - kMaxReportedEntries) + " more");
      break;
    }
    lines.push_back("  entry " + std::to_string(passed.Number) + ", " + passed.Key + ": " +
                    passed.Why);
  }
  return lines;
}

void CloseSourcePair(SourcePair& source) {
  // Read-only files: closing them can lose nothing.
  if (source.Index) source.Index->Close();
  if (source.Data) source.Data->Close();
  source.Index.reset();
  source.Data.reset();
}

}  // namespace qdex
