// The name index as one block of bytes, so that it can leave memory while a
// child program runs and come back as the very same tree: every entry in
// pre-order with a flag for each of its two links, the cursor's entry, the
// count of live cards and the index file's name.
//
// Layout, integers little-endian:
//   0  "QDXSWAP" and a format byte (1)
//   8  entries (u32), cursor's place in pre-order (u32, 0xFFFFFFFF: none),
//      Count (i32), length of FileName (u16), then its bytes
//   then per entry 28 bytes: key length (u8), the 20 key bytes, Pos (i32),
//      Len (i16), flags (u8: 1 has a left subtree, 2 has a right subtree,
//      4 damaged)
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/data_file.h"
#include "store/name_index.h"

namespace qdex {

inline constexpr std::size_t kImageEntrySize = 28;

std::vector<std::uint8_t> EncodeIndexImage(const NameIndex& index);

enum class ImageStatus { Ok, Malformed, OutOfMemory };

// Replaces the index by the image. On failure the index is left empty.
ImageStatus DecodeIndexImage(std::span<const std::uint8_t> image, NameIndex& index);

// Writes the image to path (created or truncated, readable by the owner
// only). 0 or the host errno; on success *size is the file's size.
int WriteIndexImage(const NameIndex& index, FileSystem& fs, const std::string& path,
                    std::uint32_t* size);

// Reads the image at path back into index. Fatal, reported at place, when
// the file cannot be read, does not hold an image or needs more memory than
// can be had.
void ReadIndexImage(NameIndex& index, FileSystem& fs, const std::string& path, const char* place);

// Runs while_out with the index out of memory: its image is written to path
// and its entries released, and after while_out, also when it throws, the
// image is read back: the same tree, cursor, count and file name. False,
// with while_out not run and the index as it was, when the image cannot be
// written. Failing to read it back is fatal, reported at place.
bool WithIndexSwappedOut(NameIndex& index, FileSystem& fs, const std::string& path,
                         const char* place, const std::function<void()>& while_out);
// The same for the store's index, through the store's file system (qdex
// while a child program runs).
bool WithIndexSwappedOut(Store& store, const std::string& path, const char* place,
                         const std::function<void()>& while_out);

}  // namespace qdex
