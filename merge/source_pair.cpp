#include "merge/source_pair.h"

#include <algorithm>
#include <span>

#include "platform/file_identity.h"
#include "platform/pc_error.h"
#include "store/index_file.h"
#include "store/name_index.h"

namespace qdex {
namespace {

constexpr std::size_t kRecordsPerBlock = 1680;  // about 64 KB per read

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
  return SourceOpen::Opened;
}

bool SourceIsStore(const SourcePair& source, const Store& store) {
  for (const std::string& ours : {source.IndexName, source.DataName}) {
    for (const std::string& theirs : {store.DataPath, store.Index.FileName}) {
      if (SameFile(ours, theirs)) return true;
    }
  }
  return false;
}

bool ReadSourceEntry(SourcePair& source, SourceEntry& entry) {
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
  source.NextRecord += static_cast<std::int64_t>(kIndexRecordSize);
  return true;
}

CardRecord ReadSourceCard(SourcePair& source, const SourceEntry& entry) {
  if (IsHoleKey(entry.Key)) return BlankCardRecord();
  if (entry.Pos < 0 || entry.Len < 0 ||
      static_cast<std::int64_t>(entry.Pos) + entry.Len > source.DataSize) {
    FailSource("ReadSourceCard", source.DataName, kErrDiskRead);
  }
  // A record never exceeds the 1024-byte card buffer.
  std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(entry.Len), kCardBufferSize);
  if (!source.DataHeld && source.DataSize <= source.HoldLimit) {
    source.HeldData.resize(static_cast<std::size_t>(source.DataSize));
    IoResult got = source.Data->ReadAt(0, source.HeldData);
    if (got.Error != 0) FailSourceHost("ReadSourceCard", source.DataName, got.Error);
    // The file may have shrunk since it was opened.
    source.HeldData.resize(got.Count);
    source.DataHeld = true;
  }
  if (source.DataHeld) {
    if (static_cast<std::size_t>(entry.Pos) + length > source.HeldData.size()) {
      FailSource("ReadSourceCard", source.DataName, kErrDiskRead);
    }
    return DecodeCard(std::span<const std::uint8_t>(source.HeldData)
                          .subspan(static_cast<std::size_t>(entry.Pos), length));
  }
  source.CardBytes.resize(length);
  IoResult got = source.Data->ReadAt(entry.Pos, source.CardBytes);
  if (got.Error != 0) FailSourceHost("ReadSourceCard", source.DataName, got.Error);
  if (got.Count < length) FailSource("ReadSourceCard", source.DataName, kErrDiskRead);
  return DecodeCard(source.CardBytes);
}

MergeSource SourceOf(SourcePair& source) {
  MergeSource merge_source;
  merge_source.NextEntry = [&source](SourceEntry& entry) { return ReadSourceEntry(source, entry); };
  merge_source.ReadCard = [&source](const SourceEntry& entry) {
    return ReadSourceCard(source, entry);
  };
  merge_source.Close = [&source] { CloseSourcePair(source); };
  return merge_source;
}

void CloseSourcePair(SourcePair& source) {
  // Read-only files: closing them can lose nothing.
  if (source.Index) source.Index->Close();
  if (source.Data) source.Data->Close();
  source.Index.reset();
  source.Data.reset();
}

}  // namespace qdex
