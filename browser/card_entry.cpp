// F3, F2 and F4: new cards, editing the card on screen, deleting it. Each
// stored change is committed at once, so that nothing the user saw saved is
// lost to a crash or a power cut. A change the disk has no room for is not
// made at all: the user is told, and tries again once there is room or
// drops it.

#include <cerrno>
#include <functional>
#include <optional>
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

// The prompt rows as the card form's prompts and the deletion's question
// clear them: not always to the right edge.
constexpr ScreenArea kFormPromptArea{1, kTopMessageRow, 60, kMiddleMessageRow};
constexpr ScreenArea kDeletePromptArea{1, kTopMessageRow, 50, kMiddleMessageRow};

void ShowInvalidName(Console& con, const ScreenArea& cleared) {
  ClearArea(con, cleared);
  GoToXY(con, 1, kTopMessageRow);
  Write(con, kInvalidName);
  ReadKeyCode(con);
}

// "The card could not be saved: the disk is full (QDEX.DAT)."
std::string UnkeptReport(const char* what, const UnkeptChange& unkept) {
  std::string report = "The card could not be ";
  report += what;
  report += unkept.HostErrno == EDQUOT ? ": the disk quota is used up (" : ": the disk is full (";
  report += unkept.File;
  report += ").";
  return report;
}

// Tells on the bottom message row why the change was not kept and waits for F10 (true: try
// again) or ESC (false: drop it); every other key is refused.
bool AskTryAgain(Console& con, const std::string& report, const char* drop) {
  ClearArea(con, kMessageRows);
  WriteAt(con, 1, kTopMessageRow, AttrText, std::string("PF10 -- Try again   ESC -- ") + drop);
  GoToXY(con, 1, kBottomMessageRow);
  Write(con, "\a" + report);
  KeyCode key;
  while ((key = ReadKeyCode(con)) != kKeyF10 && key != kKeyEsc) Beep(con);
  ClearArea(con, kMessageRows);
  return key == kKeyF10;
}

// Makes the change and keeps it, asking again for as long as the disk has
// no room for it and the user wants to try; true when it was kept. Each
// try starts from the card as it was typed (or shown).
bool KeepCardChange(Browser& browser, const CardRecord& card, const char* what, const char* drop,
                    const std::function<void()>& progress,
                    const std::function<void(CardRecord&)>& change) {
  for (;;) {
    if (progress) progress();
    browser.CurrentCard = card;
    std::optional<UnkeptChange> unkept =
        KeepChange(browser.CardStore, [&] { change(browser.CurrentCard); });
    if (!unkept) return true;
    browser.CurrentCard = card;
    if (!AskTryAgain(browser.Con, UnkeptReport(what, *unkept), drop)) return false;
  }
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
      WriteAt(con, 1, kTopMessageRow, AttrText, "PF2 -- Abort Edit   PF9  -- Save/Add Another");
      WriteAt(con, 1, kMiddleMessageRow, AttrText, "                    PF10 -- Save/Done");
      key = EditCardForm(browser, browser.CurrentCard, 'A');
      if (key == kKeyF2 || ValidName(browser.CurrentCard)) break;
      ShowInvalidName(con, kPromptRows);
    }

    if (key == kKeyF2) {
      browser.CurrentCard = before;
      ClearArea(con, kFormPromptArea);
      return;
    }
    const CardRecord typed = browser.CurrentCard;
    const bool kept = KeepCardChange(
        browser, typed, "saved", "Drop the card",
        [&] {
          ClearArea(con, kPromptRows);
          WriteAt(con, kMessageColumn, kTopMessageRow, AttrTextBlink, "    Writing ...    ");
        },
        [&](CardRecord& card) { AddCard(browser.CardStore, card); });
    WriteAt(con, kMessageColumn, kTopMessageRow, AttrTextBlink, std::string(19, ' '));
    if (!kept) {
      browser.CurrentCard = before;
      ClearArea(con, kPromptRows);
      return;
    }
    browser.DataChanged = true;
    if (key == kKeyF10) {
      ClearArea(con, kPromptRows);
      return;
    }
  }
}

void EditCurrentCard(Browser& browser) {
  Console& con = browser.Con;
  const CardRecord before = browser.CurrentCard;
  bool kept = false;
  for (;;) {
    WriteAt(con, 1, kTopMessageRow, AttrText, "    PF2 -- Abort Edit   PF10 -- Save");
    KeyCode key = EditCardForm(browser, browser.CurrentCard, 'E');
    if (key != kKeyF10) {
      browser.CurrentCard = before;
      break;
    }
    if (ValidName(browser.CurrentCard)) {
      const CardRecord typed = browser.CurrentCard;
      kept = KeepCardChange(browser, typed, "saved", "Drop the card", {},
                            [&](CardRecord& card) { ReplaceCard(browser.CardStore, card); });
      if (!kept) browser.CurrentCard = before;
      break;
    }
    ShowInvalidName(con, kFormPromptArea);
  }
  ClearArea(con, kFormPromptArea);
  ClearCardFields(browser.Con);
  ShowCardFields(browser.Con, browser.CurrentCard);
  if (kept) browser.DataChanged = true;
}

void DeleteCurrentCard(Browser& browser) {
  Console& con = browser.Con;
  WarningBeeps(con);
  if (CardCount(browser) == 1) {
    GoToXY(con, kMessageColumn, kTopMessageRow);
    Write(con, "Cannot delete the last record left -- press ENTER:");
    ReadKeyCode(con);
    return;
  }
  ShowCursor(con);
  GoToXY(con, kMessageColumn, kTopMessageRow);
  if (AskYesNo(con, "Are you sure? ")) {
    const CardRecord shown = browser.CurrentCard;
    const bool kept = KeepCardChange(
        browser, shown, "deleted", "Keep the card",
        [&] {
          WriteAt(con, kMessageColumn, kTopMessageRow, AttrTextBlink, "   Erasing ...       ");
        },
        [&](CardRecord& card) {
          DeleteCard(browser.CardStore, card);
          NextCard(browser.CardStore, card);
        });
    if (kept) {
      browser.DataChanged = true;
      Delay(con, 100);
    }
  }
  HideCursor(con);
  ClearArea(con, kDeletePromptArea);
}

}  // namespace qdex
