// Files and directories as the programs see them. The store works through
// this seam, so tests can put a faulty or crashing file system under it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_mapping.h"

namespace qdex {

// Result of one transfer: bytes moved, and the host errno when it failed.
struct IoResult {
  std::size_t Count = 0;
  int Error = 0;
};

// What tells one version of a file from another: which file it is, how long
// and when it last changed. Known is false where the file system cannot say.
struct FileStamp {
  bool Known = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ChangedNs = 0;

  bool SameFile(const FileStamp& other) const {
    return Known && other.Known && Device == other.Device && Inode == other.Inode;
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Reads up to buf.size() bytes at pos; fewer at the end of the file.
  virtual IoResult ReadAt(std::int64_t pos, std::span<std::uint8_t> buf) = 0;
  // Writes all of bytes at pos (a short write is reported as an error).
  virtual IoResult WriteAt(std::int64_t pos, std::span<const std::uint8_t> bytes) = 0;
  // Size of the file in bytes, or -1 with errno in *error.
  virtual std::int64_t Size(int* error) = 0;
  // Makes everything written so far durable, the length included. 0 or the
  // host errno.
  virtual int Sync() = 0;
  // Asks the system to start writing the length bytes written at pos to the
  // disk now, without waiting for them, so that a later Sync has less left
  // to wait for. Only a hint: Sync alone makes bytes durable and reports
  // what failed; where the system cannot start writeback, nothing happens.
  virtual void StartWriteback(std::int64_t /*pos*/, std::int64_t /*length*/) {}
  // Cuts the file to size bytes (which needs no room on the disk). 0 or the
  // host errno; ENOSYS where the file cannot be cut.
  virtual int Truncate(std::int64_t /*size*/) { return ENOSYS; }
  // Sets the permission bits of the open file itself (never of whatever a
  // path may name by then). 0 or the host errno.
  virtual int SetMode(int mode) = 0;
  // Closes the file. 0 or the host errno. Further use is an error. Closing
  // lets go of the lock.
  virtual int Close() = 0;
  // Takes the advisory lock on the file without waiting: 0, EWOULDBLOCK
  // when another open of the file holds it, or the host errno.
  virtual int Lock() { return 0; }
  virtual int Unlock() { return 0; }
  // The stamp of the open file (whatever name it has now).
  virtual FileStamp Stamp() { return {}; }
  // Maps the first length bytes of the file for reading into mapping. 0 or
  // the host errno; ENOSYS where the file cannot be mapped (its bytes are
  // then read with ReadAt).
  virtual int MapForReading(std::int64_t /*length*/, FileMapping& /*mapping*/) { return ENOSYS; }
};

// Every mode opens only a regular file: a directory is refused with EISDIR,
// anything else that is not a regular file (a FIFO, a device, a socket) with
// kNotRegularFile, before a byte is read, and the open itself never blocks.
enum class OpenMode {
  ReadOnly,
  ReadWrite,  // an existing file
  Create,     // create or truncate, then read and write; never through a link
  // A file of our own, made fresh: the open fails (EEXIST) when anything of
  // that name exists, a link included. Created readable and writable by the
  // owner only; SetMode gives it other bits.
  CreateNew,
};

// The errno with which Open refuses a FIFO, a device or a socket.
inline constexpr int kNotRegularFile = ENXIO;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a file; null with the host errno in *error when it cannot.
  virtual std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* error) = 0;
  // 0 or the host errno.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // Gives the file that from names a second name, to, in the same file
  // system; a symbolic link at from is not followed, and nothing of the
  // name to may exist (EEXIST). 0 or the host errno; ENOSYS where files
  // cannot have a second name.
  virtual int Link(const std::string& /*from*/, const std::string& /*to*/) { return ENOSYS; }
  virtual int SyncDirectory(const std::string& dir) = 0;
  // True when path names a file (not a directory) that exists.
  virtual bool IsFile(const std::string& path) = 0;
  // True when path itself is a regular file: not a directory, a device or a
  // symbolic link (which is not followed). The files a program makes for
  // itself are always such files.
  virtual bool IsPlainFile(const std::string& path) { return IsFile(path); }
  // Permission bits of an existing file, or -1.
  virtual int FileMode(const std::string& path) = 0;
  virtual int SetFileMode(const std::string& path, int mode) = 0;
  // The stamp of the file a path names now; not Known when it is missing.
  virtual FileStamp Stamp(const std::string& /*path*/) { return {}; }
  // Where a file really stands: for a path whose last part is a symbolic
  // link, the absolute path of the file the link leads to (through any
  // chain of links); any other path, and a link that leads nowhere, as it
  // is.
  virtual std::string RealPath(const std::string& path) { return path; }
  // The program that holds the lock on the file at path ("qdex, process
  // 1234"), or empty when the system cannot tell.
  virtual std::string LockHolder(const std::string& /*path*/) { return {}; }
};

// The host's own file system (POSIX).
FileSystem& HostFileSystem();

// Removes a stale file of ours at path (the name itself, never what a link
// there points to), then opens path as CreateNew. Null with the errno in
// *error when it cannot; EEXIST when something of that name came back.
std::unique_ptr<FileHandle> CreateFreshFile(FileSystem& fs, const std::string& path, int* error);

// The permission bits a newly created file gets by default (0666 less the
// process's umask).
int NewFileMode();

// Directory part of a path ("." for a bare name); strips the last '/' and
// what follows it.
std::string DirectoryOf(const std::string& path);

// The standard file search: the current directory, then each directory of
// PATH in order. The path found ("NAME" itself when in the current
// directory), or empty when the file is nowhere. A name that holds a "/"
// is looked for only where it says, never along PATH.
std::string SearchFile(FileSystem& fs, const std::string& name);

// Like SearchFile, but skipping the current directory.
std::string SearchPath(FileSystem& fs, const std::string& name);

}  // namespace qdex
