/*
 * Lists, reads, replaces and removes files relative to one open directory descriptor, so Open or
 * OpenOrCreate must succeed before the other methods are used. Names for reading, writing and
 * removing first pass IsPlainName, which keeps them inside that directory. Errors come back as
 * return values, with 0 for success. WriteFileAtomically makes the file's contents durable, while
 * the changed directory entry needs a separate call of Sync.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/files.h"

namespace qdex {
namespace {

// A name within the directory: one path part, never . or ..
bool IsPlainName(const std::string& name) {
  // A NUL byte is refused because c_str() would end the name there and reach another file.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress without an error would loop forever, so it is reported as a full device.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::string PathInDirectory(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

int Directory::Open(const std::string& path) {
  fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd_ ? 0 : errno;
}

int Directory::OpenOrCreate(const std::string& path) {
  // EEXIST also covers a plain file at path; O_DIRECTORY in Open then makes that an error.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return Open(path);
}

int Directory::List(std::vector<DirectoryEntry>& entries) const {
  entries.clear();
  // A descriptor of its own, as closedir closes the one it reads.
  const int dup = ::openat(fd_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dup < 0) return errno;
  // On success the stream owns dup and closedir closes it; on failure it must be closed by hand.
  DIR* dir = ::fdopendir(dup);
  if (dir == nullptr) {
    const int error = errno;
    ::close(dup);
    return error;
  }
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared again after each entry because the calls in the loop may set it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const bool plain =
        ::fstatat(fd_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // An entry that vanished before fstatat is still listed, as not plain and with size 0.
    entries.push_back({name, plain, plain ? static_cast<std::uint64_t>(st.st_size) : 0});
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.Name < b.Name; });
  // After a read error the entries found so far are still there, sorted.
  return error;
}

int Directory::ReadFile(const std::string& name, std::size_t max, std::string& bytes) const {
  bytes.clear();
  if (!IsPlainName(name)) return EINVAL;
  // Never blocks on a FIFO, never follows a link.
  UniqueFd file(::openat(fd_.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // With O_NOFOLLOW, opening a symbolic link fails with ELOOP.
  if (!file) return errno == ELOOP ? kNotRegularFile : errno;
  struct stat st;
  // Type and size are taken from the open descriptor, so they belong to the very file that is
  // read, even if the name is replaced meanwhile.
  if (::fstat(file.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  if (static_cast<std::uint64_t>(st.st_size) > max) return EFBIG;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The file shrank since fstat; the final resize drops the unread tail.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return 0;
}

int Directory::WriteFileAtomically(const std::string& name, std::string_view bytes) const {
  if (!IsPlainName(name)) return EINVAL;
  struct stat st;
  if (::fstatat(fd_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    return kNotRegularFile;
  }
  // The fresh file: a name of its own, made new (never through a link).
  std::string temp;
  UniqueFd file;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    // For a.vcf in process 42 the first try is .a.vcf.tmp-42-0. O_EXCL fails with EEXIST when that
    // name is taken, and the next number is tried, up to 99.
    temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    file = UniqueFd(::openat(fd_.Get(), temp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file && errno != EEXIST) return errno;
  }
  if (!file) return EEXIST;
  int error = WriteAll(file.Get(), bytes);
  // The file is private (0600) while it is being filled and gets its final mode once complete.
  if (error == 0 && ::fchmod(file.Get(), static_cast<mode_t>(NewFileMode())) != 0) error = errno;
  // Must come before the rename, or a crash could leave the name pointing at contents that never
  // reached the disk.
  if (error == 0 && ::fsync(file.Get()) != 0) error = errno;
  if (error == 0) {
    file.Reset();
    if (::renameat(fd_.Get(), temp.c_str(), fd_.Get(), name.c_str()) == 0) return 0;
    error = errno;
  }
  ::unlinkat(fd_.Get(), temp.c_str(), 0);
  return error;
}

int Directory::RemoveFile(const std::string& name) const {
  if (!IsPlainName(name)) return EINVAL;
  struct stat st;
  if (::fstatat(fd_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  return ::unlinkat(fd_.Get(), name.c_str(), 0) == 0 ? 0 : errno;
}

int Directory::Sync() const { return ::fsync(fd_.Get()) == 0 ? 0 : errno; }

}  // namespace qdex
