#include "console/text_utils.h"

#include "console/console_output.h"
#include "console/keyboard.h"
#include "platform/files.h"

namespace qdex {

namespace {

constexpr std::size_t kPromptLength = 40;
constexpr int kBuzzHz = 300;
constexpr int kBuzzMs = 800;

}  // namespace

bool FileExists(std::string& name) {
  name = UpperCase(name);
  int error = 0;
  auto file = HostFileSystem().Open(name, OpenMode::ReadOnly, &error);
  if (file == nullptr) return false;
  // Nothing was read: the close of the probe has nothing to lose.
  file->Close();
  return true;
}

bool AskYesNo(Console& con, std::string_view prompt) {
  Write(con, prompt.substr(0, kPromptLength));
  for (;;) {
    std::uint8_t c = ReadKeyboardChar(con);
    // An extended key is one key: its scan code goes with its 27.
    if (c == kKeyEsc && con.PendingScan != 0) con.PendingScan = 0;
    if (c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
    Tone(con, kBuzzHz, kBuzzMs);
  }
}

}  // namespace qdex
