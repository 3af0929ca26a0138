/*
 * Lets files grow only as far as a shared byte budget allows. Open hands out handles that forward
 * to the inner file's handle but call back into Take before they extend the file, so the file
 * system object must outlive its handles. Open, Rename and Remove measure the file that is about
 * to vanish before the inner call, and credit its size only once that call has succeeded.
 */
#include "tests/support/full_disk_file_system.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace qdex::test {
namespace {

class FullDiskFile final : public FileHandle {
 public:
  FullDiskFile(FullDiskFileSystem& fs, std::unique_ptr<FileHandle> inner)
      : fs_(fs), inner_(std::move(inner)) {}

  IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
    return inner_->ReadAt(pos, buf);
  }

  IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
    int error = 0;
    const std::int64_t size = inner_->Size(&error);
    if (size < 0) return {0, error};
    const std::int64_t end = pos + static_cast<std::int64_t>(bytes.size());
    // Only bytes past the present end cost room. With size 100, 30 bytes at pos 90 end at 120, so
    // 20 are wanted; a write that starts past the end pays for its own bytes alone.
    const std::int64_t wanted = std::max<std::int64_t>(0, end - std::max(size, pos));
    const std::int64_t granted = fs_.Take(wanted);
    if (granted == wanted) return inner_->WriteAt(pos, bytes);
    // What fits goes to the disk, then the write stops as on a full disk.
    fs_.Refused();
    // Turns the granted new bytes into a length from pos. In the example above with 5 bytes free,
    // 100 + 5 - 90 = 15: ten bytes overwrite old ones and five are new.
    const std::int64_t fits = std::max<std::int64_t>(0, std::max(size, pos) + granted - pos);
    if (fits == 0) return {0, ENOSPC};
    IoResult put = inner_->WriteAt(pos, bytes.first(static_cast<std::size_t>(fits)));
    // An error of the inner file goes before ENOSPC, so the caller sees the real cause.
    if (put.Error != 0) return put;
    return {put.Count, ENOSPC};
  }

  std::int64_t Size(int* error) override { return inner_->Size(error); }
  int Sync() override { return inner_->Sync(); }

  int Truncate(std::int64_t size) override {
    int error = 0;
    const std::int64_t old_size = inner_->Size(&error);
    if (old_size < 0) return error;
    if (size > old_size) {
      const std::int64_t granted = fs_.Take(size - old_size);
      if (granted != size - old_size) {
        // A cut grows the file whole or not at all.
        fs_.GiveBack(granted);
        fs_.Refused();
        return ENOSPC;
      }
    }
    int rc = inner_->Truncate(size);
    // Bytes are credited only after the cut has worked; a failed one leaves the old size in use.
    if (rc == 0 && size < old_size) fs_.GiveBack(old_size - size);
    return rc;
  }

  int SetMode(int mode) override { return inner_->SetMode(mode); }
  int Close() override { return inner_->Close(); }
  int Lock() override { return inner_->Lock(); }
  int Unlock() override { return inner_->Unlock(); }
  qdex::FileStamp Stamp() override { return inner_->Stamp(); }

 private:
  FullDiskFileSystem& fs_;
  std::unique_ptr<FileHandle> inner_;
};

}  // namespace

std::int64_t FullDiskFileSystem::Take(std::int64_t wanted) {
  if (!limited_) return wanted;
  // As much as is free; the handle writes only that much.
  std::int64_t granted = std::min(wanted, free_);
  // granted is at most free_, and SetFree stores no negative number, so a non-negative request
  // cannot push the budget below zero.
  free_ -= granted;
  return granted;
}

void FullDiskFileSystem::GiveBack(std::int64_t bytes) {
  if (limited_) free_ += bytes;
}

std::int64_t FullDiskFileSystem::PlainSize(const std::string& path) {
  if (!inner_.IsPlainFile(path)) return 0;
  qdex::FileStamp stamp = inner_.Stamp(path);
  return stamp.Known ? stamp.Size : 0;
}

std::unique_ptr<FileHandle> FullDiskFileSystem::Open(const std::string& path, OpenMode mode,
                                                     int* error) {
  // Read before the inner Open, which empties an existing file in Create mode; afterwards its old
  // size would be lost.
  const std::int64_t old_size = mode == OpenMode::Create ? PlainSize(path) : 0;
  auto inner = inner_.Open(path, mode, error);
  if (!inner) return nullptr;
  GiveBack(old_size);  // created anew, empty
  return std::make_unique<FullDiskFile>(*this, std::move(inner));
}

int FullDiskFileSystem::Rename(const std::string& from, const std::string& to) {
  const qdex::FileStamp moved = inner_.Stamp(from);
  const qdex::FileStamp replaced = inner_.Stamp(to);
  // When both names lead to the same file the rename frees nothing, so no bytes may be credited.
  const std::int64_t old_size = moved.SameFile(replaced) ? 0 : PlainSize(to);
  int rc = inner_.Rename(from, to);
  if (rc == 0) GiveBack(old_size);
  return rc;
}

int FullDiskFileSystem::Remove(const std::string& path) {
  const std::int64_t size = PlainSize(path);
  int rc = inner_.Remove(path);
  if (rc == 0) GiveBack(size);
  return rc;
}

}  // namespace qdex::test
