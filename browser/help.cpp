// F1: the help text QDEX.HLP, shown page by page on the full screen.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/files.h"
#include "platform/pc_error.h"

namespace qdex {
namespace {

constexpr const char* kHelpFileName = "QDEX.HLP";
constexpr std::size_t kPageLines = 23;
constexpr std::size_t kLineWidth = 80;
// A DOS text file may end with Ctrl-Z; nothing after it is text.
constexpr char kEndOfText = '\x1A';

using HelpPage = std::array<std::string, kPageLines>;

bool Readable(FileSystem& files, const std::string& path) {
  int error = 0;
  std::unique_ptr<FileHandle> file = files.Open(path, OpenMode::ReadOnly, &error);
  if (!file) return false;
  file->Close();
  return true;
}

// The data directory first, then PATH, then the share directory of an
// installed or freshly built program. Empty when the file is nowhere.
std::string FindHelpFile(Browser& browser) {
  std::string name = kHelpFileName;
  if (FileExists(name)) return name;
  FileSystem& files = browser.CardStore.Files;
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
  std::vector<char> text;
  std::array<std::uint8_t, 16384> block;
  for (;;) {
    IoResult got = file->ReadAt(static_cast<std::int64_t>(text.size()), block);
    if (got.Error != 0) FailHostError("ShowHelp", got.Error, IoKind::Read, path);
    text.insert(text.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got.Count));
    if (got.Count < block.size()) break;
  }
  file->Close();
  return text;
}

// Lines end with CR LF or a bare LF; each is cut to the screen's width.
// Pages of 23 lines, the last one filled up with single blanks.
std::vector<HelpPage> SplitIntoPages(const std::vector<char>& text) {
  std::vector<HelpPage> pages;
  std::size_t end = 0;
  while (end < text.size() && text[end] != kEndOfText) ++end;
  std::size_t at = 0;
  while (at < end) {
    HelpPage& page = pages.emplace_back();
    for (std::string& line : page) {
      line.assign(1, ' ');
      if (at >= end) continue;
      std::size_t stop = at;
      while (stop < end && text[stop] != '\n') ++stop;
      std::size_t length = stop - at;
      if (stop < end && length > 0 && text[stop - 1] == '\r') --length;
      line.assign(&text[at], std::min(length, kLineWidth));
      at = stop < end ? stop + 1 : end;
    }
  }
  // An empty file still shows one (empty) page.
  if (pages.empty()) pages.emplace_back().fill(std::string(1, ' '));
  return pages;
}

void DrawPage(Console& con, const HelpPage& page) {
  SetTextAttr(con, AttrFrame);
  ClearScreen(con);
  WriteAt(con, 1, 25, AttrInput, "                     PGUP/PGDN to scroll,");
  WriteAt(con, 42, 25, AttrInput, " ESC to leave Help                    ");
  for (std::size_t i = 0; i < kPageLines; ++i) {
    WriteAt(con, 1, static_cast<int>(i) + 1, AttrFrame, page[i]);
  }
}

}  // namespace

void ShowHelp(Browser& browser) {
  Console& con = browser.Con;
  std::string path = FindHelpFile(browser);
  if (path.empty()) {
    GoToXY(con, 14, 24);
    ShowCursor(con);
    Write(con, std::string("Unable to find ") + kHelpFileName + " ... Press RETURN ");
    ReadKeyboardChar(con);
    return;
  }
  WriteAt(con, 30, 25, AttrAlert, "Reading HELP file ... ");
  std::vector<HelpPage> pages = SplitIntoPages(ReadWholeFile(browser.CardStore.Files, path));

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
