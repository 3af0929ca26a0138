// A fresh QDEX for each test: a temporary directory made current, a
// headless console with a key script, the store and the browser; helpers
// to put cards on disk before QDEX starts and to look at the screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"
#include "tests/support/cards.h"
#include "tests/support/headless_console.h"
#include "tests/support/peek_file_system.h"
#include "tests/support/temp_dir.h"
#include "views/card_view.h"

namespace qdex::test {

struct Name {
  const char* Last;
  const char* First;
};

inline CardRecord CardNamed(const std::string& last, const std::string& first = "") {
  CardRecord card = BlankCardRecord();
  card.LastName.Assign(last);
  card.FirstName.Assign(first);
  return card;
}

// Cards that hold only their names, stored into the pair in directory.
inline void SeedCardsNamed(const std::vector<Name>& names, const std::string& directory) {
  std::vector<CardRecord> cards;
  for (const Name& name : names) cards.push_back(CardNamed(name.Last, name.First));
  SeedCards(directory, std::move(cards));
}

// Live cards of the pair in the current directory, in name order, as
// "LAST,FIRST".
inline std::vector<std::string> NamesOnDisk() {
  Store store(PeekFileSystem());
  OpenStore(store, kDataFileName, kIndexFileName);
  std::vector<std::string> names;
  CardRecord card = BlankCardRecord();
  FirstCard(store, card);
  for (int i = 0; i < EntryCount(store.Index()); ++i) {
    names.push_back(card.LastName.Str() + "," + card.FirstName.Str());
    NextCard(store, card);
  }
  return names;
}

class BrowserTest : public ::testing::Test {
 protected:
  // Cards written to a new pair in the current directory, before QDEX
  // opens it.
  void SeedCards(const std::vector<Name>& names, const std::string& directory = ".") {
    SeedCardsNamed(names, directory);
  }

  // What start-up does before the command loop, for tests that call the
  // commands directly.
  void OpenQdex() {
    InitScreen(con);
    OpenStore(store, kDataFileName, kIndexFileName);
    browser.Settings = store.Header();
    FirstCard(store, browser.CurrentCard);
  }

  // The card screen as the command loop draws it.
  void DrawScreen() {
    DrawCardScreen(browser);
    ShowCardFields(browser.Con, browser.CurrentCard);
  }

  // Runs body until it waits for a key after the script's last one, so the
  // test can look at the screen at that wait.
  void RunUntilKeyWait(const std::function<void()>& body) {
    EXPECT_THROW(body(), ScriptExhausted) << ScreenDump(con);
  }

  int RunToEnd() {
    int code = -1;
    EXPECT_TRUE(RunsToScriptEnd(con, [&] { code = RunQdex(browser); }));
    return code;
  }

  std::string Shown(int column, int row, int count) const {
    return ScreenText(con, column, row, count);
  }
  std::string LastNameShown() const { return Shown(11, 2, 27); }

  TempDir dir;
  // No data file, help text or screen mode of the machine running the test.
  ScopedEnv path{"PATH", ""};
  ScopedEnv vmode{"VMODE", ""};
  HeadlessConsole device;
  Console con{device};
  Store store{HostFileSystem()};
  Browser browser{store, con};
};

inline std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

inline std::string PaddedTo(std::string text, int n) {
  text.resize(static_cast<std::size_t>(n), ' ');
  return text;
}

}  // namespace qdex::test
