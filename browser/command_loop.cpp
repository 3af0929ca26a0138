// The command loop: one key per pass, dispatched to its command; and the
// quit sequence.

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "store/card_ops.h"
#include "store/pack.h"

namespace qdex {
namespace {

// A command key that does nothing.
constexpr int kUnassignedHz = 1500;
constexpr int kUnassignedMs = 30;

// These commands need no card on screen. F3 is among them because adding a card is how an empty
// file gets its first one; the other three are help and the two ways to quit.
bool AllowedInEmptyFile(KeyCode key) {
  return key == kKeyF1 || key == kKeyF3 || key == kKeyF10 || key == kKeyShiftF10;
}

// F10: true when the user confirms.
bool ConfirmQuit(Browser& browser) {
  Console& con = browser.Con;
  ClearArea(con, kMessageRows);
  GoToXY(con, 24, kMiddleMessageRow);
  NormalCursor(con);
  WarningBeeps(con);
  // A yes leaves the prompt and the cursor as they are, since QuitQdex clears the whole screen
  // next; only a refusal has to tidy up here.
  if (AskYesNo(con, "Are you sure you want to quit? ")) return true;
  ClearArea(con, kMessageRows);
  HideCursor(con);
  return false;
}

// Repaints the fields alone and relies on the frame and panel still being on screen, so the
// browsing keys that call it turn RedrawScreen off.
void ShowNewCurrentCard(Browser& browser) {
  ClearCardFields(browser.Con);
  ShowCardFields(browser.Con, browser.CurrentCard);
}

}  // namespace

void DialCard(Browser& browser, CardRecord& card) {
  if (browser.Dialer.Dial) {
    browser.Dialer.Dial(card);
    return;
  }
  // Without a dialer the dial screen only says that dialing is off.
  Console& con = browser.Con;
  ClearArea(con, kMessageRows);
  GoToXY(con, 9, kTopMessageRow);
  Write(con, "DIALING DISABLED -- Use QDEXINST to change.  Press any key...");
  ReadKeyCode(con);
}

int CardCount(const Browser& browser) { return EntryCount(browser.CardStore.Index()); }

// CommandLoop sets RedrawScreen to true before each call, so a full repaint is the default. A case
// sets it to false only when its command has left the card screen in order; a new command that
// draws over the frame should leave it alone.
bool DispatchCommand(Browser& browser, KeyCode key) {
  Console& con = browser.Con;
  Store& store = browser.CardStore;
  if (CardCount(browser) == 0 && !AllowedInEmptyFile(key)) {
    Beep(con);
    return true;
  }
  switch (key) {
    case kKeyF1:
      ShowHelp(browser);
      break;
    case kKeyF2:
      EditCurrentCard(browser);
      ShowCardFields(browser.Con, browser.CurrentCard);
      browser.RedrawScreen = false;
      break;
    case kKeyF3: {
      // Taken before AddCards, which changes the count. A file that was empty shows the banner on
      // the frame's bottom row, and only a full redraw removes it.
      bool was_empty = CardCount(browser) == 0;
      AddCards(browser);
      ShowNewCurrentCard(browser);
      browser.RedrawScreen = was_empty;
      break;
    }
    case kKeyF4:
      DeleteCurrentCard(browser);
      break;
    case kKeyF5:
      // DataChanged stays set after this commit, so QuitQdex still takes the path that saves the
      // index.
      if (browser.DataChanged) CommitStore(store);
      RunCommandShell(browser);
      break;
    case kKeyF6:
      FindPrompt(browser, "");
      break;
    case kKeyF7: {
      PackProgress progress = PackProgressOn(con, kBrowserPackScreen);
      // Called from within the pack, while its progress is on screen, so the text is parked in
      // Notice and shown by CommandLoop after the redraw.
      progress.LeftOut = [&browser](std::int32_t left_out) {
        browser.Notice = "F7 left out " + std::to_string(left_out) +
                         " damaged entries; QDEX.DBU and QDEX.IBU keep them.";
      };
      PackStore(store, progress);
      FirstCard(store, browser.CurrentCard);
      break;
    }
    case kKeyF8:
      DialCard(browser, browser.CurrentCard);
      break;
    case kKeyF9:
      if (browser.DataChanged) CommitStore(store);
      RunPrintUtility(browser);
      break;
    case kKeyTab:
      // Speed search ends on a key that may itself be a command, such as F2. CommandLoop runs it
      // on the next pass; 0 makes the loop read the keyboard instead.
      browser.PendingKey = SpeedSearch(browser);
      break;
    case kKeyEnd:
      ScanCards(browser);
      browser.RedrawScreen = false;
      break;
    case kKeyF10:
      if (ConfirmQuit(browser)) return false;
      break;
    case kKeyShiftF10:
      return false;
    case kKeyUp:
    case kKeyPgUp:
      PrevCard(store, browser.CurrentCard);
      ShowNewCurrentCard(browser);
      browser.RedrawScreen = false;
      break;
    case kKeyDown:
    case kKeyPgDn:
      NextCard(store, browser.CurrentCard);
      ShowNewCurrentCard(browser);
      browser.RedrawScreen = false;
      break;
    case kKeyHome:
      FirstCard(store, browser.CurrentCard);
      ShowNewCurrentCard(browser);
      browser.RedrawScreen = false;
      break;
    default:
      Tone(con, kUnassignedHz, kUnassignedMs);
      browser.RedrawScreen = false;
      break;
  }
  return true;
}

void CommandLoop(Browser& browser) {
  Console& con = browser.Con;
  for (;;) {
    // Keys typed while the last command ran are dropped rather than run as commands. A key handed
    // over by speed search survives, because it is held in PendingKey.
    DiscardTypeAhead(con);
    if (browser.RedrawScreen) {
      DrawCardScreen(browser);
      ShowCardFields(browser.Con, browser.CurrentCard);
    }
    // Must follow the redraw, whose ClearScreen would wipe the message.
    if (!browser.Notice.empty()) {
      WriteAt(con, 1, kBottomMessageRow, AttrData, browser.Notice);
      browser.Notice.clear();
    }
    // Reset after the test above and before the dispatch, so that a command's false holds for one
    // pass only.
    browser.RedrawScreen = true;
    HideCursor(con);
    KeyCode key = browser.PendingKey;
    if (key != 0) {
      browser.PendingKey = 0;
    } else {
      key = ReadKeyCode(con);
    }
    if (!DispatchCommand(browser, key)) break;
  }
  QuitQdex(browser);
}

void QuitQdex(Browser& browser) {
  Console& con = browser.Con;
  NormalCursor(con);
  // The store may not be open here, in which case there is nothing to close, but the remaining
  // steps still run.
  if (StoreIsOpen(browser.CardStore)) {
    // Without the lock (a run ended while waiting for another program to
    // let go of the pair) the index is not ours to write; every change was
    // committed when its command ended.
    if (browser.DataChanged && browser.CardStore.HoldsLock()) {
      CloseStore(browser.CardStore);
    } else {
      ShutStore(browser.CardStore);
    }
  }
  // The serial port closes with DTR and RTS dropped.
  if (browser.Dialer.Quit) browser.Dialer.Quit();
  browser.Swap.EndSwap();
  if (!browser.StartDirectory.empty()) ChangeDirectory(browser.StartDirectory, "StartDirectory");
  SetTextAttr(con, AttrText);
  ClearScreen(con);
}

}  // namespace qdex
