/*
 * Gives a test its own directory and environment values, and puts the earlier ones back on
 * destruction. Both the current directory and the environment belong to the whole process, so
 * nested objects must end in reverse order of creation.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qdex::test {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "qdex-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in templ itself, which is why path_ is taken only
  // afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // With an error code these calls report failures there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  // A test may have taken away the owner's rights to the directory, which would keep its entries
  // from being removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::MakeDir(const std::string& name) const {
  std::string dir = File(name);
  std::filesystem::create_directories(dir);
  return dir;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  // Tells a variable that was unset from one set to an empty value, so the destructor knows
  // whether to unset or restore.
  had_ = old != nullptr;
  if (had_) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace qdex::test
