// The bytes of an open file mapped into memory for reading, so that a walk
// over every card reads them where the page cache holds them instead of
// copying the file. The mapping is shared with the file: what is written
// to the file shows in it.
//
// A file that another program cuts shorter while it is mapped would end the
// program with SIGBUS at the first byte read past its new end. Instead,
// each page that can no longer be read is replaced by a page of zeros and
// the mapping marks itself damaged: its reader asks Intact() after using
// the bytes and reports the file as unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qdex {

class FileMapping {
 public:
  FileMapping() = default;
  // Maps the first length bytes of the open file fd (which stays the
  // caller's); false, with errno in *error, when the system cannot.
  bool Map(int fd, std::size_t length, int* error);
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, length_}; }
  // False once a read found a page that the file no longer holds.
  bool Intact() const;

 private:
  void Release();

  const std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
  int slot_ = -1;  // in the table the SIGBUS handler looks at
};

}  // namespace qdex
