// F1: the help text QDEX.HLP, shown page by page on the full screen.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/help_text.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "views/card_screen_layout.h"

namespace qdex {
namespace {

constexpr const char* kHelpFileName = "QDEX.HLP";
// A page fills the rows from the top; its footer is the bottom row.
constexpr int kPageTop = 1;
constexpr int kFooterRow = kBottomRow;

// True when path opens for reading. What is not a regular file (a FIFO, a
// directory, a device or a socket, or a link to one) cannot be help: it is
// refused before any read and counts as no help file, as a missing one.
bool Readable(FileSystem& files, const std::string& path) {
  int error = 0;
  std::unique_ptr<FileHandle> file = files.Open(path, OpenMode::ReadOnly, &error);
  if (!file) return false;
  // Nothing was read: the close of the probe has nothing to lose.
  file->Close();
  return true;
}

// The data directory first, then PATH, then the share directory of an
// installed or freshly built program. Empty when the file is nowhere.
std::string FindHelpFile(Browser& browser) {
  std::string name = kHelpFileName;
  if (FileExists(name)) return name;
  FileSystem& files = browser.CardStore.Files();
  if (files.IsFile(name) && Readable(files, name)) return name;
  std::string found = SearchPath(files, kHelpFileName);
  if (!found.empty() && Readable(files, found)) return found;
  if (!browser.ProgramDirectory.empty()) {
    std::string beside = browser.ProgramDirectory + "/../share/quendirex/" + kHelpFileName;
    if (Readable(files, beside)) return beside;
  }
  return {};
}

std::vector<char> ReadWholeFile(FileSystem& files, const std::string& path) {
  int error = 0;
  std::unique_ptr<FileHandle> file = files.Open(path, OpenMode::ReadOnly, &error);
  if (!file) FailHostError("ShowHelp", error, IoKind::Read, path);
  // Reads stop at the size the file had when it was opened.
  std::int64_t size = file->Size(&error);
  if (size < 0) FailHostError("ShowHelp", error, IoKind::Read, path);
  std::vector<char> text;
  std::array<std::uint8_t, 16384> block;
  while (static_cast<std::int64_t>(text.size()) < size) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(block.size()), size - static_cast<std::int64_t>(text.size())));
    IoResult got =
        file->ReadAt(static_cast<std::int64_t>(text.size()), std::span(block).first(want));
    if (got.Error != 0) FailHostError("ShowHelp", got.Error, IoKind::Read, path);
    text.insert(text.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got.Count));
    if (got.Count < want) break;
  }
  if (int rc = file->Close(); rc != 0) FailHostError("ShowHelp", rc, IoKind::Other, path);
  return text;
}

void DrawPage(Console& con, const HelpPage& page) {
  SetTextAttr(con, AttrFrame);
  ClearScreen(con);
  WriteAt(con, 1, kFooterRow, AttrInput, "                     PGUP/PGDN to scroll,");
  WriteAt(con, 42, kFooterRow, AttrInput, " ESC to leave Help                    ");
  for (std::size_t i = 0; i < kHelpPageLines; ++i) {
    WriteAt(con, 1, kPageTop + static_cast<int>(i), AttrFrame, page[i]);
  }
}

}  // namespace

void ShowHelp(Browser& browser) {
  Console& con = browser.Con;
  std::string path = FindHelpFile(browser);
  if (path.empty()) {
    GoToXY(con, 14, kMiddleMessageRow);
    ShowCursor(con);
    Write(con, std::string("Unable to find ") + kHelpFileName + " ... Press RETURN ");
    ReadKeyboardChar(con);
    return;
  }
  WriteAt(con, 30, kBottomMessageRow, AttrAlert, "Reading HELP file ... ");
  std::vector<HelpPage> pages = SplitIntoPages(ReadWholeFile(browser.CardStore.Files(), path));

  std::size_t current = 0;
  for (;;) {
    DrawPage(con, pages[current]);
    KeyCode key = ReadKeyCode(con);
    if (key == kKeyEsc) break;
    if (key == kKeyPgDn && current + 1 < pages.size()) ++current;
    if (key == kKeyPgUp && current > 0) --current;
  }
  SetTextAttr(con, AttrText);
  ClearScreen(con);
}

}  // namespace qdex
