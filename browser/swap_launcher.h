// The child-program launcher that moves QDEX's largest memory, the name
// index, out to a swap file while the child runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console_device.h"
#include "platform/files.h"
#include "store/data_file.h"
#include "store/name_index.h"

namespace qdex {

inline constexpr const char* kSwapFileName = "QDEXSWAP.$$$";

class SwapLauncher {
 public:
  SwapLauncher() = default;
  // The swap file goes when QDEX ends, however it ends.
  ~SwapLauncher() { EndSwap(); }
  SwapLauncher(const SwapLauncher&) = delete;
  SwapLauncher& operator=(const SwapLauncher&) = delete;

  // Writes the index to file_name in the current directory. True when the
  // file could be written: ExecSwapped will then swap, and BytesSwapped is
  // the file's size.
  bool InitSwap(const NameIndex& index, FileSystem& fs, const std::string& file_name);
  bool Ready() const { return fs_ != nullptr; }
  std::uint32_t BytesSwapped() const { return bytes_swapped_; }
  // The index only ever goes to disk here.
  bool SwapToEms() const { return false; }

  // Runs the child (RunChildProgram) with the store's index swapped out to
  // the file (WithIndexSwappedOut): written afresh, its memory freed, and
  // loaded back after the child as the same tree. When the file cannot be
  // written this time, the child runs with the index left in memory.
  // Failing to load it back is fatal. Gives the child's result code.
  int ExecSwapped(Store& store, ConsoleDevice& device, const std::string& program,
                  const std::vector<std::string>& arguments, const std::string& directory);

  // Deletes the swap file; the launcher is then no longer ready.
  void EndSwap();

 private:
  FileSystem* fs_ = nullptr;
  std::string path_;  // absolute, so that it survives a change of directory
  std::uint32_t bytes_swapped_ = 0;
};

}  // namespace qdex
