// A fresh QDEXINST for each test: a temporary directory made current, a
// headless console with a key script, the store and the installer; a data
// file pair seeded with a card and a header whose settings differ from the
// defaults; and a reader of the header bytes of its own, by offset.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "install/install.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {

// Header offsets, as the file format lays them out.
namespace off {
constexpr std::size_t ModemInit = 0x006;
constexpr std::size_t DialCommand = 0x02F;
constexpr std::size_t ComPort = 0x038;
constexpr std::size_t DialCodes = 0x03A;  // 26 x 17 bytes
constexpr std::size_t RedialSeconds = 0x1F4;
constexpr std::size_t UseBiosSerial = 0x1F6;
constexpr std::size_t SwapDisabled = 0x1F8;
constexpr std::size_t PrinterCodes = 0x1FA;  // 8 x 25 bytes
constexpr std::size_t PrintDevice = 0x2C2;
constexpr std::size_t PrintOptions = 0x2C8;  // 7 words
constexpr std::size_t Reserved = 0x2D6;
inline std::size_t DialCode(char letter) { return DialCodes + 17 * (letter - 'a'); }
// Entries in header order: init, reset, bold on, bold off, expanded on,
// expanded off, condensed on, eight lpi on.
inline std::size_t PrinterCode(int entry) { return PrinterCodes + 25 * (entry - 1); }
}  // namespace off

using Bytes = std::vector<std::uint8_t>;

inline std::int16_t I16At(const Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(b.at(at) | b.at(at + 1) << 8);
}
// A string field's counted characters: the length byte, then that many.
inline std::string TextAt(const Bytes& b, std::size_t at) {
  const std::size_t n = b.at(at);
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     b.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
}
inline void PutI16(Bytes& b, std::size_t at, std::int16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v & 0xFF);
  b.at(at + 1) = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
}
// Sets a string field's length and counted characters; the bytes behind
// them stay.
inline void PutText(Bytes& b, std::size_t at, const std::string& text) {
  b.at(at) = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

// The keyboard of the test, which may look at the files at each key read.
class InstallConsole : public HeadlessConsole {
 public:
  KeyStroke ReadKey() override {
    if (OnKeyRead) OnKeyRead();
    return HeadlessConsole::ReadKey();
  }
  std::function<void()> OnKeyRead;
};

class InstallTest : public ::testing::Test {
 protected:
  // A pair with one card and settings other than the defaults, including
  // bytes behind the strings' lengths and in the reserved tail, so that a
  // byte the installer should not touch shows when it changes.
  void SeedPair() {
    {
      Store seed(HostFileSystem());
      OpenStore(seed, kDataFileName, kIndexFileName);
      CardRecord card = MakeCard("Adams", "Al", "first note");
      AddCard(seed, card);
      CloseStore(seed);
    }
    Bytes b = ReadBytes(kDataFileName);
    PutText(b, off::DialCommand, "ATDP");
    PutI16(b, off::ComPort, 2);
    PutI16(b, off::RedialSeconds, 30);
    PutText(b, off::DialCode('b'), "9,");
    PutText(b, off::DialCode('q'), "1-800");
    b.at(off::DialCode('z') + 5) = 0x55;  // behind the empty z code
    for (std::size_t i = off::Reserved; i < 1024; ++i) b.at(i) = static_cast<std::uint8_t>(i);
    WriteBytes(kDataFileName, b);
  }

  Bytes DataBytes() const { return ReadBytes(kDataFileName); }

  // Runs body until it waits for a key after the script's last one.
  void RunUntilKeyWait(const std::function<void()>& body) {
    EXPECT_THROW(body(), ScriptExhausted) << ScreenDump(con);
  }
  // What start-up does before the menu, for tests that call a dialogue.
  void OpenInstaller() {
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    inst.Settings = store.Header();
    ReadHeader(store, inst.OnDisk);
  }
  int RunToEnd() {
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdexinst(inst); }));
    return code;
  }
  // Runs a dialogue to its end; a key wait after the script fails the test.
  void RunDialogue(void (*dialogue)(Installer&)) {
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { dialogue(inst); }));
  }

  // Keys that empty an edited field of n characters (cursor on its first
  // cell): Del n times.
  void DeleteChars(int n) {
    for (int i = 0; i < n; ++i) device.Key(kKeyDel);
  }

  int Beeps() const {
    int count = 0;
    for (const LoggedTone& t : device.Tones()) count += t.Hz == 1000 && t.Ms == 30;
    return count;
  }
  std::string Shown(int column, int row, int count) const {
    return ScreenText(con, column, row, count);
  }
  std::string Line(int row) const {
    std::string text = ScreenRow(con, row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  bool ScreenBlank() const {
    for (int row = 1; row <= 25; ++row) {
      if (!Line(row).empty()) return false;
    }
    return true;
  }

  TempDir dir;
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  InstallConsole device;
  Console con{device};
  Store store{HostFileSystem()};
  Installer inst{store, con};
};

// The identity of a file on disk: replacing it (a write beside and a rename)
// or writing it changes this.
struct FileStamp {
  ino_t Inode = 0;
  std::int64_t ModifiedNs = 0;
  Bytes Content;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Puts the file's modification time far in the past, so that any later
// write shows in its stamp.
inline void AgeFile(const std::string& path) {
  struct timespec times[2] = {{946684800, 0}, {946684800, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          ReadBytes(path)};
}

}  // namespace qdex::test
