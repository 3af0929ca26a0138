// F3, F2 and F4: new cards, editing the card on screen, deleting it. Each
// stored change is committed at once, so that nothing the user saw saved is
// lost to a crash or a power cut.

#include <string>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "store/card_ops.h"

namespace qdex {
namespace {

constexpr const char* kInvalidName = "\aINVALID NAME -- Press any key...";

void ShowInvalidName(Console& con, int clear_right) {
  ClearArea(con, 1, 23, clear_right, 24);
  GoToXY(con, 1, 23);
  Write(con, kInvalidName);
  ReadKeyCode(con);
}

}  // namespace

void AddCards(Browser& browser) {
  Console& con = browser.Con;
  for (;;) {
    const CardRecord before = browser.CurrentCard;
    BlankCard(browser.CurrentCard);
    ClearCardFields(browser.Con);
    ShowCardFields(browser.Con, browser.CurrentCard);

    KeyCode key;
    for (;;) {
      WriteAt(con, 1, 23, AttrText, "PF2 -- Abort Edit   PF9  -- Save/Add Another");
      WriteAt(con, 1, 24, AttrText, "                    PF10 -- Save/Done");
      key = EditCardForm(browser, browser.CurrentCard, 'A');
      if (key == kKeyF2 || ValidName(browser.CurrentCard)) break;
      ShowInvalidName(con, 80);
    }

    if (key == kKeyF2) {
      browser.CurrentCard = before;
      ClearArea(con, 1, 23, 60, 24);
      return;
    }
    ClearArea(con, 1, 23, 80, 24);
    WriteAt(con, 11, 23, AttrTextBlink, "    Writing ...    ");
    AddCard(browser.CardStore, browser.CurrentCard);
    browser.DataChanged = true;
    CommitStore(browser.CardStore);
    WriteAt(con, 11, 23, AttrTextBlink, std::string(19, ' '));
    if (key == kKeyF10) {
      ClearArea(con, 1, 23, 80, 24);
      return;
    }
  }
}

void EditCurrentCard(Browser& browser) {
  Console& con = browser.Con;
  const CardRecord before = browser.CurrentCard;
  KeyCode key;
  for (;;) {
    WriteAt(con, 1, 23, AttrText, "    PF2 -- Abort Edit   PF10 -- Save");
    key = EditCardForm(browser, browser.CurrentCard, 'E');
    if (key != kKeyF10) {
      browser.CurrentCard = before;
      break;
    }
    if (ValidName(browser.CurrentCard)) {
      ReplaceCard(browser.CardStore, browser.CurrentCard);
      CommitStore(browser.CardStore);
      break;
    }
    ShowInvalidName(con, 60);
  }
  ClearArea(con, 1, 23, 60, 24);
  ClearCardFields(browser.Con);
  ShowCardFields(browser.Con, browser.CurrentCard);
  if (key == kKeyF10) browser.DataChanged = true;
}

void DeleteCurrentCard(Browser& browser) {
  Console& con = browser.Con;
  WarningBeeps(con);
  if (CardCount(browser) == 1) {
    GoToXY(con, 11, 23);
    Write(con, "Cannot delete the last record left -- press ENTER:");
    ReadKeyCode(con);
    return;
  }
  ShowCursor(con);
  GoToXY(con, 11, 23);
  if (AskYesNo(con, "Are you sure? ")) {
    WriteAt(con, 11, 23, AttrTextBlink, "   Erasing ...       ");
    DeleteCard(browser.CardStore, browser.CurrentCard);
    NextCard(browser.CardStore, browser.CurrentCard);
    browser.DataChanged = true;
    CommitStore(browser.CardStore);
    Delay(con, 100);
  }
  HideCursor(con);
  ClearArea(con, 1, 23, 50, 24);
}

}  // namespace qdex
