/*
 * Stands between a program and an inner file system and makes chosen calls fail. Opens, renames,
 * removals, directory syncs and the reads, writes, syncs and closes of handles first go through
 * Step, which logs them and decides by the plan whether they fail. Apart from a close, a call that
 * is to fail never reaches the inner side, so it changes nothing there. Handles share the counters
 * of the file system that opened them, so one count runs across its files.
 */
#include "tests/support/faulty_file_system.h"

#include <ostream>
#include <utility>

namespace qdex::test {
namespace {

// A handle of the inner file system whose transfers go through the faults.
// The file system must outlive its handles.
class FaultyFile final : public FileHandle {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<FileHandle> inner)
      : fs_(fs), inner_(std::move(inner)) {}

  IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
    if (int error = fs_.Step(FsOp::Read); error != 0) return {0, error};
    return inner_->ReadAt(pos, buf);
  }

  IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
    if (int error = fs_.Step(FsOp::Write); error != 0) return {0, error};
    return inner_->WriteAt(pos, bytes);
  }

  std::int64_t Size(int* error) override { return inner_->Size(error); }

  int Sync() override {
    if (int error = fs_.Step(FsOp::Sync); error != 0) return error;
    return inner_->Sync();
  }

  int Truncate(std::int64_t size) override { return inner_->Truncate(size); }
  int Lock() override { return inner_->Lock(); }
  int Unlock() override { return inner_->Unlock(); }
  qdex::FileStamp Stamp() override { return inner_->Stamp(); }
  int SetMode(int mode) override { return inner_->SetMode(mode); }

  int Close() override {
    // As on the host, a close that reports an error still releases the file.
    int error = fs_.Step(FsOp::Close);
    int rc = inner_->Close();
    // An injected error hides the result of the inner close; without one, that result is passed
    // on.
    return error != 0 ? error : rc;
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<FileHandle> inner_;
};

}  // namespace

const char* FsOpName(FsOp op) {
  switch (op) {
    case FsOp::Open:
      return "open";
    case FsOp::Read:
      return "read";
    case FsOp::Write:
      return "write";
    case FsOp::Sync:
      return "sync";
    case FsOp::Close:
      return "close";
    case FsOp::Rename:
      return "rename";
    case FsOp::Remove:
      return "remove";
    case FsOp::SyncDir:
      return "sync-dir";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, FsOp op) { return os << FsOpName(op); }

void FaultyFileSystem::Arm(const FaultPlan& plan) {
  plan_ = plan;
  for (auto& count : counts_) count = 0;
  matching_ = 0;
  injected_ = 0;
  // This value says nothing by itself: FirstFailed has a meaning only once Injected is above zero.
  first_failed_ = FsOp::Open;
  log_.clear();
}

int FaultyFileSystem::Step(FsOp op) {
  ++counts_[static_cast<std::size_t>(op)];
  log_.push_back(op);
  if ((plan_.Kinds & OpBit(op)) == 0) return 0;
  // Only operations in Kinds move this count. With Kinds set to writes and syncs and FailAt 2, the
  // run open, write, read, sync fails at the sync. If Persistent is set, later writes and syncs
  // fail too, while opens and reads still pass.
  ++matching_;
  if (plan_.FailAt == 0) return 0;
  bool fails = plan_.Persistent ? matching_ >= plan_.FailAt : matching_ == plan_.FailAt;
  if (!fails) return 0;
  if (injected_++ == 0) first_failed_ = op;
  return plan_.Error;
}

std::unique_ptr<FileHandle> FaultyFileSystem::Open(const std::string& path, OpenMode mode,
                                                   int* error) {
  if (int injected = Step(FsOp::Open); injected != 0) {
    *error = injected;
    return nullptr;
  }
  // An open that the inner side refuses has already been counted, but not as injected; its error
  // comes from the inner call.
  auto inner = inner_.Open(path, mode, error);
  if (!inner) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(inner));
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int injected = Step(FsOp::Rename); injected != 0) return injected;
  return inner_.Rename(from, to);
}

int FaultyFileSystem::Remove(const std::string& path) {
  if (int injected = Step(FsOp::Remove); injected != 0) return injected;
  return inner_.Remove(path);
}

int FaultyFileSystem::SyncDirectory(const std::string& dir) {
  if (int injected = Step(FsOp::SyncDir); injected != 0) return injected;
  return inner_.SyncDirectory(dir);
}

}  // namespace qdex::test
