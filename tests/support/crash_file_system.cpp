/*
 * Keeps files in memory as numbered inodes, apart from the map of names that points at them, so
 * bytes and names become durable separately. An inode holds the bytes a program sees, the bytes on
 * the simulated disk and the writes between the two; names have the same three parts. Changes to
 * bytes and names show at once and wait in a pending list until a sync. Step throws at the chosen
 * operation; Restart then replays a random choice of the pending changes over the durable state.
 */
#include "tests/support/crash_file_system.h"

#include <algorithm>
#include <cerrno>

namespace qdex::test {
namespace {

// Holds an inode number, not a name, so it still reaches its file after a rename or removal. The
// generation is taken at opening: once Restart raises it, Live returns null and reads, writes and
// syncs give EBADF.
class CrashFile final : public FileHandle {
 public:
  CrashFile(CrashFileSystem& fs, int inode)
      : fs_(fs), inode_(inode), generation_(fs.Generation()) {}

  IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
    CrashFileSystem::Inode* node = fs_.Live(inode_, generation_);
    if (node == nullptr || closed_) return {0, EBADF};
    if (pos < 0) return {0, EINVAL};
    const auto size = static_cast<std::int64_t>(node->Current.size());
    if (pos >= size) return {0, 0};
    // A read across the end is cut short: 4 bytes asked for at position 8 of a 10-byte file give
    // 2.
    std::size_t n = std::min<std::size_t>(buf.size(), static_cast<std::size_t>(size - pos));
    std::copy_n(node->Current.begin() + pos, n, buf.begin());
    return {n, 0};
  }

  IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
    if (fs_.Live(inode_, generation_) == nullptr || closed_) return {0, EBADF};
    if (pos < 0) return {0, EINVAL};
    CrashFileSystem::Write write;
    write.Pos = pos;
    write.Bytes.assign(bytes.begin(), bytes.end());
    // The write in flight at the crash may reach the disk in part.
    fs_.AddWrite(inode_, write);
    fs_.Step();
    return {bytes.size(), 0};
  }

  std::int64_t Size(int* error) override {
    CrashFileSystem::Inode* node = fs_.Live(inode_, generation_);
    if (node == nullptr || closed_) {
      *error = EBADF;
      return -1;
    }
    return static_cast<std::int64_t>(node->Current.size());
  }

  int Sync() override {
    if (fs_.Live(inode_, generation_) == nullptr || closed_) return EBADF;
    // The crash point comes before the flush, so a crash during a sync leaves the file's writes
    // pending and open to loss.
    fs_.Step();
    fs_.Flush(inode_);
    return 0;
  }

  int SetMode(int mode) override {
    CrashFileSystem::Inode* node = fs_.Live(inode_, generation_);
    if (node == nullptr || closed_) return EBADF;
    node->Mode = mode;
    return 0;
  }

  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    fs_.Step();
    return 0;
  }

 private:
  CrashFileSystem& fs_;
  int inode_;
  std::uint64_t generation_;
  bool closed_ = false;
};

}  // namespace

std::string CrashFileSystem::Normal(const std::string& path) {
  return path.rfind("./", 0) == 0 ? path.substr(2) : path;
}

void CrashFileSystem::Apply(std::vector<std::uint8_t>& bytes, const Write& write,
                            std::size_t keep) {
  // Comes before the test of keep, so a truncation, which carries no bytes, still empties the file
  // when Restart draws it as torn.
  if (write.Truncate) bytes.clear();
  keep = std::min(keep, write.Bytes.size());
  if (keep == 0) return;
  auto end = static_cast<std::size_t>(write.Pos) + keep;
  // A write past the end fills the gap with zeros: 3 bytes at position 8 of a 4-byte file make it
  // 11 long, with bytes 4 to 7 zero. Restart can leave such gaps too, when it loses an earlier
  // write and keeps a later one.
  if (bytes.size() < end) bytes.resize(end, 0);
  std::copy_n(write.Bytes.begin(), keep, bytes.begin() + write.Pos);
}

// Counts on from the operations already done: after 7 of them, CrashAfter(3) makes the tenth
// throw.
void CrashFileSystem::CrashAfter(std::size_t n) { crash_at_ = n == 0 ? 0 : operations_ + n; }

void CrashFileSystem::Step() {
  ++operations_;
  if (crash_at_ != 0 && operations_ == crash_at_) {
    crash_at_ = 0;
    throw SimulatedCrash{};
  }
}

// The result points into inodes_, so use it before the next Open, which may add an inode and move
// the others.
CrashFileSystem::Inode* CrashFileSystem::Live(int inode, std::uint64_t generation) {
  if (generation != generation_ || inode < 0 || inode >= static_cast<int>(inodes_.size())) {
    return nullptr;
  }
  return &inodes_[static_cast<std::size_t>(inode)];
}

void CrashFileSystem::AddWrite(int inode, Write write) {
  Inode& node = inodes_[static_cast<std::size_t>(inode)];
  Apply(node.Current, write, write.Bytes.size());
  node.Pending.push_back(std::move(write));
}

void CrashFileSystem::Flush(int inode) {
  Inode& node = inodes_[static_cast<std::size_t>(inode)];
  node.Durable = node.Current;
  node.Pending.clear();
}

void CrashFileSystem::FlushAll() {
  for (std::size_t i = 0; i < inodes_.size(); ++i) Flush(static_cast<int>(i));
  durable_names_ = names_;
  pending_names_.clear();
}

void CrashFileSystem::Restart() {
  std::uniform_int_distribution<int> fate(0, 2);
  for (Inode& node : inodes_) {
    std::vector<std::uint8_t> bytes = node.Durable;
    for (const Write& write : node.Pending) {
      switch (fate(rng_)) {
        case 0:  // lost
          continue;
        case 1:  // reached the disk
          Apply(bytes, write, write.Bytes.size());
          continue;
        default: {  // torn: its first part only
          std::uniform_int_distribution<std::size_t> part(0, write.Bytes.size());
          Apply(bytes, write, part(rng_));
          continue;
        }
      }
    }
    node.Durable = bytes;
    node.Current = bytes;
    node.Pending.clear();
  }
  std::map<std::string, int> names = durable_names_;
  std::bernoulli_distribution kept(0.5);
  // Replayed in order, because a change may build on one before it. If the link of a new file a is
  // lost and its rename to b is kept, the rename finds no a and does nothing, so neither name
  // exists.
  for (const DirChange& change : pending_names_) {
    if (!kept(rng_)) continue;
    switch (change.Op) {
      case NameOp::Link:
        names[change.Name] = change.Inode;
        break;
      case NameOp::Rename: {
        // When the change that gave this name to the inode was lost, the name may still belong to
        // an older file, which the inode check leaves alone.
        auto from = names.find(change.Name);
        if (from == names.end() || from->second != change.Inode) break;
        names.erase(from);
        names[change.To] = change.Inode;
        break;
      }
      case NameOp::Remove: {
        auto at = names.find(change.Name);
        if (at != names.end() && at->second == change.Inode) names.erase(at);
        break;
      }
    }
  }
  durable_names_ = names;
  names_ = names;
  pending_names_.clear();
  crash_at_ = 0;
  ++generation_;
}

std::optional<std::vector<std::uint8_t>> CrashFileSystem::Contents(const std::string& path) const {
  auto at = names_.find(Normal(path));
  if (at == names_.end()) return std::nullopt;
  return inodes_[static_cast<std::size_t>(at->second)].Current;
}

std::vector<std::string> CrashFileSystem::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, inode] : names_) names.push_back(name);
  return names;
}

std::unique_ptr<FileHandle> CrashFileSystem::Open(const std::string& path, OpenMode mode,
                                                  int* error) {
  const std::string name = Normal(path);
  auto at = names_.find(name);
  if (mode == OpenMode::CreateNew && at != names_.end()) {
    *error = EEXIST;
    return nullptr;
  }
  if (mode != OpenMode::Create && mode != OpenMode::CreateNew) {
    if (at == names_.end()) {
      *error = ENOENT;
      return nullptr;
    }
    *error = 0;
    return std::make_unique<CrashFile>(*this, at->second);
  }
  Step();
  int inode;
  if (at != names_.end()) {
    inode = at->second;
    Write truncate;
    truncate.Truncate = true;
    // Emptying is a pending write like any other: until the file is synced, a crash can bring the
    // old bytes back.
    AddWrite(inode, truncate);
  } else {
    inode = static_cast<int>(inodes_.size());
    inodes_.emplace_back();
    names_[name] = inode;
    pending_names_.push_back({NameOp::Link, name, {}, inode});
  }
  *error = 0;
  return std::make_unique<CrashFile>(*this, inode);
}

int CrashFileSystem::Rename(const std::string& from, const std::string& to) {
  Step();
  auto at = names_.find(Normal(from));
  if (at == names_.end()) return ENOENT;
  int inode = at->second;
  names_.erase(at);
  // An inode that the target named before keeps its bytes, so a crash before SyncDirectory can
  // leave the target on either the old or the new file.
  names_[Normal(to)] = inode;
  pending_names_.push_back({NameOp::Rename, Normal(from), Normal(to), inode});
  return 0;
}

int CrashFileSystem::Link(const std::string& from, const std::string& to) {
  auto at = names_.find(Normal(from));
  if (at == names_.end()) return ENOENT;
  if (names_.count(Normal(to)) != 0) return EEXIST;
  Step();
  int inode = at->second;
  names_[Normal(to)] = inode;
  pending_names_.push_back({NameOp::Link, Normal(to), {}, inode});
  return 0;
}

int CrashFileSystem::Remove(const std::string& path) {
  auto at = names_.find(Normal(path));
  if (at == names_.end()) return ENOENT;
  Step();
  int inode = at->second;
  names_.erase(at);
  pending_names_.push_back({NameOp::Remove, Normal(path), {}, inode});
  return 0;
}

int CrashFileSystem::SyncDirectory(const std::string& /*dir*/) {
  Step();
  // The directory plays no part: all names share one map and become durable together. File bytes
  // do not, so a name can survive a crash while its unsynced file comes back empty.
  durable_names_ = names_;
  pending_names_.clear();
  return 0;
}

bool CrashFileSystem::IsFile(const std::string& path) { return names_.count(Normal(path)) != 0; }

int CrashFileSystem::FileMode(const std::string& path) {
  auto at = names_.find(Normal(path));
  if (at == names_.end()) return -1;
  return inodes_[static_cast<std::size_t>(at->second)].Mode;
}

int CrashFileSystem::SetFileMode(const std::string& path, int mode) {
  auto at = names_.find(Normal(path));
  if (at == names_.end()) return ENOENT;
  inodes_[static_cast<std::size_t>(at->second)].Mode = mode;
  return 0;
}

}  // namespace qdex::test
