/*
 * Implements the file seam on POSIX calls: one shared PosixFileSystem refuses what is not a
 * regular file and hands out PosixFile handles, each owning its descriptor. Reads and writes carry
 * their own position, so a handle has no current offset to keep in step. Failures come back as
 * errno values, with 0 for success, rather than as exceptions. The helpers for fresh files and
 * path searches work through whichever FileSystem they are given, so a test's own file system
 * serves them too.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qdex {
namespace {

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.Known = true;
  stamp.Device = static_cast<std::uint64_t>(st.st_dev);
  stamp.Inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.Size = static_cast<std::int64_t>(st.st_size);
  // The status change time, not the modification time: programs can set the latter back at will,
  // while the kernel moves this one itself. Seconds and nanoseconds join in one number, so 2 s and
  // 5 ns give 2'000'000'005.
  stamp.ChangedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 +
                    static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  return stamp;
}

// Once Close has run, fd_ is -1 and the methods that return an errno answer EBADF, instead of
// passing on a number that another open may have been given since.
class PosixFile final : public FileHandle {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    // An error from this close is lost, so a writer that needs to hear of it calls Close first,
    // which leaves nothing to do here.
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) override {
    if (fd_ < 0) return {0, EBADF};
    if (pos < 0) return {0, EINVAL};
    std::size_t done = 0;
    while (done < buf.size()) {
      ssize_t n =
          ::pread(fd_, buf.data() + done, buf.size() - done, pos + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return {done, errno};
      }
      // End of file: the count stays short and the error 0. Asking for 100 bytes at 960 of a
      // 1000-byte file moves 40, then reads 0 and returns {40, 0}.
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) return {0, EBADF};
    if (pos < 0) return {0, EINVAL};
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, pos + static_cast<off_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return {done, errno};
      }
      // A write that moves nothing yet reports no error would keep this loop turning forever, so
      // it counts as a full disk. Count still tells how many bytes went out before it.
      if (n == 0) return {done, ENOSPC};
      done += static_cast<std::size_t>(n);
    }
    return {done, 0};
  }

  std::int64_t Size(int* error) override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
      *error = fd_ < 0 ? EBADF : errno;
      return -1;
    }
    return st.st_size;
  }

  int Sync() override {
    if (fd_ < 0) return EBADF;
    // The data and what is needed to read it back (the length); times and
    // the like may follow later.
    return ::fdatasync(fd_) == 0 ? 0 : errno;
  }

  void StartWriteback(std::int64_t pos, std::int64_t length) override {
    if (fd_ < 0 || pos < 0 || length <= 0) return;
    // A failure here shows again at the Sync that must follow.
    static_cast<void>(::sync_file_range(fd_, static_cast<off_t>(pos), static_cast<off_t>(length),
                                        SYNC_FILE_RANGE_WRITE));
  }

  int Truncate(std::int64_t size) override {
    if (fd_ < 0) return EBADF;
    if (size < 0) return EINVAL;
    int rc;
    do {
      rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
  }

  int Lock() override {
    if (fd_ < 0) return EBADF;
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    // Callers compare with EWOULDBLOCK alone, and POSIX lets the two names have different values.
    return errno == EAGAIN ? EWOULDBLOCK : errno;
  }

  int Unlock() override {
    if (fd_ < 0) return EBADF;
    return ::flock(fd_, LOCK_UN) == 0 ? 0 : errno;
  }

  FileStamp Stamp() override {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
    return StampOf(st);
  }

  int MapForReading(std::int64_t length, FileMapping& mapping) override {
    if (fd_ < 0) return EBADF;
    // Checked before the cast below, which would turn a negative length into a huge unsigned one.
    // The mapping made here outlives the descriptor, so closing this handle does not end it.
    if (length <= 0) return EINVAL;
    int error = 0;
    return mapping.Map(fd_, static_cast<std::size_t>(length), &error) ? 0 : error;
  }

  int SetMode(int mode) override {
    if (fd_ < 0) return EBADF;
    return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }

  int Close() override {
    if (fd_ < 0) return EBADF;
    int fd = fd_;
    // Forgotten before the close, whatever it returns: Linux frees the descriptor even when close
    // reports EINTR, so a second try could close a file that someone else has just opened.
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// 0 for a regular file, else the errno that refuses it.
int NotRegular(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) override {
    // Without O_NONBLOCK a FIFO would block the open until a writer came.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    mode_t permissions = 0666;
    switch (mode) {
      case OpenMode::ReadOnly:
        flags |= O_RDONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
      case OpenMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        permissions = 0600;
        break;
    }
    // A device is not even opened (opening some has effects of its own).
    struct stat st;
    // A missing path falls through, and the open either creates it or reports why not. CreateNew
    // skips the check because O_EXCL already refuses an existing name, with EEXIST.
    if (::stat(path.c_str(), &st) == 0 && mode != OpenMode::CreateNew) {
      if (int refusal = NotRegular(st); refusal != 0) {
        *error = refusal;
        return nullptr;
      }
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = errno;
      return nullptr;
    }
    // The file opened is the one to judge: the name may have changed hands.
    int refusal = ::fstat(fd, &st) == 0 ? NotRegular(st) : errno;
    // O_NONBLOCK was only wanted for the open itself; the other status flags are kept as they are.
    if (refusal == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      refusal = errno;
    }
    if (refusal != 0) {
      ::close(fd);
      *error = refusal;
      return nullptr;
    }
    *error = 0;
    return std::make_unique<PosixFile>(fd);
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  int Link(const std::string& from, const std::string& to) override {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0 ? 0 : errno;
  }

  int SyncDirectory(const std::string& dir) override {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a directory; the rename is then as
    // durable as they make it.
    if (rc == EINVAL || rc == EROFS) rc = 0;
    return rc;
  }

  bool IsFile(const std::string& path) override {
    struct stat st;
    // Follows links and rules out directories only, so a device or a pipe passes here, unlike in
    // IsPlainFile.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  bool IsPlainFile(const std::string& path) override {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  int FileMode(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Drops the file type that st_mode also holds: 0100644 becomes 0644. The set-user-ID,
    // set-group-ID and sticky bits stay.
    return static_cast<int>(st.st_mode & 07777);
  }

  int SetFileMode(const std::string& path, int mode) override {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }

  FileStamp Stamp(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return StampOf(st);
  }

  std::string RealPath(const std::string& path) override {
    struct stat st;
    // Only the last part of the path is looked at: a plain file reached through a linked directory
    // keeps the spelling it came with.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
  }

  // The kernel lists every lock with its owner and the file's device and
  // inode ("1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF").
  std::string LockHolder(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    char wanted[64];
    // Must match the kernel's text exactly, as it is compared as a string: device numbers in hex
    // with at least two digits, the inode in decimal. Device 8, 17 with inode 5678 gives
    // "08:11:5678".
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      std::istringstream fields(line);
      std::string number, kind, advisory, access, pid, file;
      if (!(fields >> number >> kind)) continue;
      if (kind == "->") continue;  // a waiter, not a holder
      if (!(fields >> advisory >> access >> pid >> file)) continue;
      if (kind != "FLOCK" || file != wanted) continue;
      std::ifstream comm("/proc/" + pid + "/comm");
      std::string name;
      std::getline(comm, name);
      // The holder may have exited since the list was read, or its name may be unreadable; the
      // process number is still worth reporting.
      if (name.empty()) return "process " + pid;
      name += ", process ";
      name += pid;
      return name;
    }
    return {};
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

std::unique_ptr<FileHandle> CreateFreshFile(FileSystem& fs, const std::string& path, int* error) {
  // Whatever stands there (a leftover, a planted link) is only unlinked; an
  // entry that cannot be removed makes the create fail.
  fs.Remove(path);
  return fs.Open(path, OpenMode::CreateNew, error);
}

int NewFileMode() {
  // The mask can only be read by setting another, so it is set to 0 and put back at once. A mask
  // of 022 gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<int>(0666 & ~mask);
}

std::string DirectoryOf(const std::string& path) {
  // Works on the text alone: "a/b" gives "a", "/a" gives "/", and "a/b/" gives "a/b".
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string SearchPath(FileSystem& fs, const std::string& name) {
  // A name with a directory in it is only where it says.
  if (name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string dirs = path;
  std::size_t start = 0;
  // Each round takes the text up to the next colon. "/bin:/usr/bin" has 13 characters: the rounds
  // start at 0 and 5, then start becomes 14 and the loop ends.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // An empty entry, which a shell takes as the current directory, is skipped, since this search
    // leaves that directory out.
    if (!dir.empty()) {
      std::string candidate = dir;
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (fs.IsFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string SearchFile(FileSystem& fs, const std::string& name) {
  if (fs.IsFile(name)) return name;
  return SearchPath(fs, name);
}

}  // namespace qdex
