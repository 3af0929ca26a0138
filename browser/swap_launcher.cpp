/*
 * Tries out the swap file by writing the index once, then runs child programs with the index out
 * of memory; a set fs_ marks the launcher ready.
 */
#include "browser/swap_launcher.h"

#include "browser/browser_internal.h"
#include "platform/child_process.h"
#include "store/index_image.h"

namespace qdex {

bool SwapLauncher::InitSwap(const NameIndex& index, FileSystem& fs, const std::string& file_name) {
  // Drops any earlier swap file first, so a failure below leaves the launcher not ready.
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

int SwapLauncher::ExecSwapped(Store& store, ConsoleDevice& device, const std::string& program,
                              const std::vector<std::string>& arguments,
                              const std::string& directory) {
  int result = 0;
  const auto run = [&] { result = RunChildProgram(device, program, arguments, directory); };
  // A false return means the child has not run yet, so it still starts only once.
  if (!Ready() || !WithIndexSwappedOut(store, path_, "ExecSwapped", run)) run();
  return result;
}

void SwapLauncher::EndSwap() {
  if (fs_ != nullptr) fs_->Remove(path_);
  fs_ = nullptr;
  path_.clear();
  bytes_swapped_ = 0;
}

}  // namespace qdex
