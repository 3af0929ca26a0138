// A fresh temporary directory per test, made current for the test's
// duration, and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/speaker.h"

namespace qdex::test {

class TempDir {
 public:
  TempDir();   // creates the directory and changes into it
  ~TempDir();  // changes back and removes it with everything in it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Makes a subdirectory and returns its full path.
  std::string MakeDir(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool Exists(const std::string& path);

// Sets an environment variable for a scope and restores the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

// Records every tone instead of sounding it.
struct Tone {
  int Hz;
  int Ms;
  friend bool operator==(const Tone&, const Tone&) = default;
};

class RecordingSpeaker : public Speaker {
 public:
  void Tone(int hz, int ms) override { Tones.push_back({hz, ms}); }
  std::vector<struct Tone> Tones;
};

}  // namespace qdex::test
