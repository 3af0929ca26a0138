// QDEX_DIR: the directory the user names for the card file pair. When it is
// set, every program looks for QDEX.DAT and QDEX.IDX there, and makes them
// there, instead of searching the current directory and PATH.
#pragma once

#include <string>

namespace qdex {

inline constexpr const char* kDataDirVariable = "QDEX_DIR";
// A program ends with this code when QDEX_DIR names no usable directory.
inline constexpr int kDataDirExitCode = 1;

struct DataDirChoice {
  // The directory QDEX_DIR names, made absolute; empty when QDEX_DIR is
  // unset or empty (the pair is searched for as usual).
  std::string Path;
  // Why the directory cannot be used ("QDEX_DIR=/x: no such directory"),
  // empty when it can. Path is empty then.
  std::string Problem;
};

// Reads QDEX_DIR: a relative one is taken from the current directory. Opens
// and creates nothing.
DataDirChoice ChooseDataDir();

// The name to open a file of the pair by: name in directory, or name alone
// (searched for in the current directory and along PATH) when directory is
// empty.
std::string PairFilePath(const std::string& directory, const std::string& name);

}  // namespace qdex
