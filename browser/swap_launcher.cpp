#include "browser/swap_launcher.h"

#include "browser/browser_internal.h"
#include "platform/child_process.h"
#include "store/index_image.h"

namespace qdex {

bool SwapLauncher::InitSwap(const NameIndex& index, FileSystem& fs, const std::string& file_name) {
  EndSwap();
  std::string path = CurrentDirectory() + "/" + file_name;
  std::uint32_t size = 0;
  if (WriteIndexImage(index, fs, path, &size) != 0) {
    fs.Remove(path);
    return false;
  }
  fs_ = &fs;
  path_ = path;
  bytes_swapped_ = size;
  return true;
}

int SwapLauncher::ExecSwapped(NameIndex& index, ConsoleDevice& device, const std::string& program,
                              const std::vector<std::string>& arguments,
                              const std::string& directory) {
  std::uint32_t size = 0;
  if (!Ready() || WriteIndexImage(index, *fs_, path_, &size) != 0) {
    return RunChildProgram(device, program, arguments, directory);
  }
  FreeTree(index);
  int result = 0;
  try {
    result = RunChildProgram(device, program, arguments, directory);
  } catch (...) {
    // Whatever ends the run from here must find its index again.
    ReadIndexImage(index, *fs_, path_, "ExecSwapped");
    throw;
  }
  ReadIndexImage(index, *fs_, path_, "ExecSwapped");
  return result;
}

void SwapLauncher::EndSwap() {
  if (fs_ != nullptr) fs_->Remove(path_);
  fs_ = nullptr;
  path_.clear();
  bytes_swapped_ = 0;
}

}  // namespace qdex
