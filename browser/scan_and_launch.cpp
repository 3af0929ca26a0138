// END scans the cards; F5 and F9 run the shell and the print utility.
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "browser/launch.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/child_process.h"
#include "store/card_ops.h"
#include "store/card_walk.h"

namespace qdex {
namespace {

constexpr int kScanColumn = 27;
constexpr int kScanRow = kMiddleMessageRow;
constexpr int kScanStepMs = 300;
constexpr const char* kScanPrompt = "Press any key to stop SCAN";
constexpr int kScanPromptArea = 28;

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

enum class ChildKind { CommandProcessor, PrintUtility };

// After a reload: the cursor to the card on screen when the pair still
// holds it, else to the first card.
void FindCurrentCardAgain(Browser& browser) {
  Store& store = browser.CardStore;
  const CardRecord shown = browser.CurrentCard;
  const std::string key = MakeNameKey(shown);
  if (EntryCount(store.Index()) > 0 && FindLiveEntry(store, key)) {
    // The cards that share the key, in key order, from the first of them.
    CardWalk walk(store);
    CardRecord card;
    do {
      if (store.Index().CurrentEntry().Key.View() != key) break;
      ReadCurrentCard(store, card);
      if (SameCard(card, shown)) {
        browser.CurrentCard = card;
        return;
      }
    } while (WalkToNextCard(walk));
  }
  FirstCard(store, browser.CurrentCard);
}

// The child is over: the lock is taken back (waiting for the user while
// another program still holds it) and, when the pair changed meanwhile, it
// is read afresh, so that no later commit writes an older index over it.
void TakeStoreBack(Browser& browser) {
  Console& con = browser.Con;
  Store& store = browser.CardStore;
  for (;;) {
    RetakeResult result = RetakeStore(store);
    if (result == RetakeResult::Busy) {
      ClearArea(con, kLowerMessageRows);
      WriteAt(con, 1, kMiddleMessageRow, AttrText,
              InUseMessage(kDataFileName, store.Files().LockHolder(store.DataPath()))
                  .substr(0, kScreenColumns));
      WriteAt(con, 1, kBottomMessageRow, AttrText, "Press any key to try again...");
      ReadKeyCode(con);
      ClearArea(con, kLowerMessageRows);
      continue;
    }
    if (result == RetakeResult::Reloaded) FindCurrentCardAgain(browser);
    return;
  }
}

// The launch sequence shared by F5 and F9: the launcher is prepared at the
// first of them in a run, the launch lines are written from the last row
// with scrolling, and the child runs in the data directory, which is the
// current one.
void LaunchChild(Browser& browser, ChildKind kind, const std::string& program,
                 const std::vector<std::string>& arguments) {
  Console& con = browser.Con;
  Store& store = browser.CardStore;
  const bool swap_disabled = browser.Settings.SwapDisabled != 0;

  ShowCursor(con);
  ClearScreen(con);
  // The child may open the pair itself (QDXP, or a merge from the shell).
  ReleaseStore(store);
  if (browser.SwapState == 0 && !swap_disabled) {
    browser.SwapState = browser.Swap.InitSwap(store.Index(), store.Files(), kSwapFileName) ? 1 : -1;
  }
  GoToXY(con, 1, kBottomRow);
  const std::string directory = CurrentDirectory();
  if (browser.SwapState != 1 || swap_disabled) {
    if (kind == ChildKind::CommandProcessor) WriteLine(con, "Swapping inactive");
    WriteLine(con, "Loading Secondary Command Processor.");
    WriteLine(con, "Type EXIT to return to QUENDIREX");
    PresentScreen(con);
    if (!program.empty()) RunChildProgram(con.Device, program, arguments, directory);
  } else {
    WriteLine(con, "Swapping " + std::to_string(browser.Swap.BytesSwapped()) + " bytes of RAM " +
                       (browser.Swap.SwapToEms() ? "to EMS" : "to disk") + ".");
    PresentScreen(con);
    if (!program.empty()) {
      browser.Swap.ExecSwapped(store, con.Device, program, arguments, directory);
    }
  }
  ClearScreen(con);
  TakeStoreBack(browser);
  ClearScreen(con);
  HideCursor(con);
}

}  // namespace

std::string CommandProcessorPath() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::string value = EnvValue(name);
    if (!value.empty()) return value;
  }
  return "/bin/sh";
}

std::string PrintUtilityPath(const Browser& browser) {
  if (browser.ProgramDirectory.empty()) return {};
  return browser.ProgramDirectory + "/qdxp";
}

void ScanCards(Browser& browser) {
  Console& con = browser.Con;
  WriteAt(con, kScanColumn, kScanRow, AttrAlert, kScanPrompt);
  DiscardTypeAhead(con);
  while (!KeyWaiting(con)) {
    NextCard(browser.CardStore, browser.CurrentCard);
    ClearCardFields(browser.Con);
    ShowCardFields(browser.Con, browser.CurrentCard);
    Delay(con, kScanStepMs);
  }
  // The key stays waiting; the command loop drops it.
  WriteAt(con, kScanColumn, kScanRow, AttrAlert, std::string(kScanPromptArea, ' '));
}

void RunCommandShell(Browser& browser) {
  LaunchChild(browser, ChildKind::CommandProcessor, CommandProcessorPath(), {});
}

void RunPrintUtility(Browser& browser) {
  std::vector<std::string> arguments;
  if (browser.Con.Screen.BiosOutput) arguments.push_back("/b");
  LaunchChild(browser, ChildKind::PrintUtility, PrintUtilityPath(browser), arguments);
}

}  // namespace qdex
