// QDEX.IDX: the index's entries as 39-byte records in pre-order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/files.h"
#include "store/index_check.h"
#include "store/name_index.h"

namespace qdex {

inline constexpr std::size_t kIndexRecordSize = 39;

// Record layout: key string[20] at 0, Pos int32 at 21, Len int16 at 25, three
// link words at 27, 31, 35 (written as zeros, never read).
void EncodeIndexRecord(const IndexNode& node, std::span<std::uint8_t, kIndexRecordSize> out);
IndexNode DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize> in);

// Builds the tree that inserting the file's records one by one builds, in
// linear time when the records are a pre-order (as every saved file is).
// kIndexOk, kIndexCreated (file was missing and is now created empty) or
// kIndexOutOfMemory (the entries so far stay). A file whose length is not a
// multiple of 39 is a fatal read error.
//
// With check, the entries of a file in pre-order are given to it in key
// order as they are loaded, so that the tree needs no walk of its own: when
// check has not given up by the end, it has visited every entry (and then
// holds what CheckIndex would find). A file not in pre-order, or memory
// running out, makes it give up.
int LoadIndex(NameIndex& index, FileSystem& fs, const std::string& file_name,
              KeyOrderCheck* check = nullptr);

// Replaces the file with every entry in pre-order: a temporary file in the
// same directory, flushed to disk, renamed over the old one. Fatal on failure;
// the old file is then left as it was, except when only the final flush of the
// directory fails, after the new file has taken its place.
void SaveIndex(const NameIndex& index, FileSystem& fs, const std::string& file_name);

// SaveIndex up to the rename, without the final flush of the directory:
// when it fails, the old file is as it was.
void ReplaceIndexFile(const NameIndex& index, FileSystem& fs, const std::string& file_name);
// ReplaceIndexFile in two steps, so that the disk can take the new index
// while another file is flushed: WriteNewIndexFile writes it under its
// temporary name beside file_name, not yet flushed; PutNewIndexInPlace
// flushes it and renames it over file_name. DropNewIndexFile removes it
// instead, when the step between failed. On failure either removes the
// temporary file and is fatal, as ReplaceIndexFile.
std::unique_ptr<FileHandle> WriteNewIndexFile(const NameIndex& index, FileSystem& fs,
                                              const std::string& file_name);
void PutNewIndexInPlace(std::unique_ptr<FileHandle> file, FileSystem& fs,
                        const std::string& file_name);
void DropNewIndexFile(std::unique_ptr<FileHandle> file, FileSystem& fs,
                      const std::string& file_name);
// The flush of the directory that ends SaveIndex. Fatal on failure.
void SyncIndexDirectory(FileSystem& fs, const std::string& file_name);

// Writes every entry in pre-order to a new file at path (replacing a file of
// that name), flushed to disk and closed; with the permission bits
// mode unless it is negative. Fatal (reported at place) on failure, with the
// partial file removed.
void WriteIndexFile(const NameIndex& index, FileSystem& fs, const std::string& path, int mode,
                    const char* place);
// The same in two steps, so that other files can be written while the
// disk takes this one: WriteUnflushedIndexFile leaves the file written and
// open, FlushIndexFile flushes and closes it (on failure either removes the
// partial file and is fatal).
std::unique_ptr<FileHandle> WriteUnflushedIndexFile(const NameIndex& index, FileSystem& fs,
                                                    const std::string& path, int mode,
                                                    const char* place);
void FlushIndexFile(std::unique_ptr<FileHandle> file, FileSystem& fs, const std::string& path,
                    const char* place);

// SaveIndex to FileName when it is set, then FreeTree.
void CloseIndex(NameIndex& index, FileSystem& fs);
// Erases FileName when it is set, then FreeTree.
void DiscardIndex(NameIndex& index, FileSystem& fs);

}  // namespace qdex
