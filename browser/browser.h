// QDEX, the card browser: its state and its commands. One Browser per run,
// made in main (or fresh in each test).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/swap_launcher.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "store/card_record.h"
#include "store/data_file.h"
#include "store/header.h"

namespace qdex {

// The dialer, as main wires it in: the modem's start-up, the dial screen
// on a card, and the port's close at quit. An empty hook leaves dialing
// off for the run.
struct DialerHooks {
  std::function<void()> Startup;
  std::function<void(CardRecord&)> Dial;
  std::function<void()> Quit;
};

struct Browser {
  Browser(Store& store, Console& console) : CardStore(store), Con(console) {}

  Store& CardStore;
  Console& Con;

  // The settings of this run: the header image as start-up read it, with
  // the run's own changes (the serial port after "/2" or a failed check).
  // Read once: a child that changes the data file meanwhile changes them
  // for the next run only. The dialer works on them too.
  DataFileHeader Settings;
  // The card on screen; the index cursor is always on its entry.
  CardRecord CurrentCard = BlankCardRecord();
  bool DataChanged = false;
  bool RedrawScreen = true;
  KeyCode PendingKey = 0;
  std::string StartDirectory;
  // The data directory given: QDEX_DIR, else the one built in (empty:
  // search for QDEX.DAT).
  std::string DataDirectory;
  // The command-line parameters, program name excluded.
  std::vector<std::string> Arguments;
  // 0 not yet tried, 1 ready to swap, -1 not possible this run.
  int SwapState = 0;
  SwapLauncher Swap;
  // The running program's own directory: qdxp stands in it, and the help
  // text is looked for last in share/quendirex beside it.
  std::string ProgramDirectory;
  DialerHooks Dialer;
  // A message for row 25, shown once when the card screen is next drawn
  // (damaged entries found at start, cards a pack had to leave out).
  std::string Notice;
};

// Start-up, the command loop and the quit sequence; returns the exit code.
int RunQdex(Browser& browser);

// Start-up steps up to the first command (banner, data directory, store,
// version check, switches, modem, first card, names on the command line).
// False when the program must end at once (version mismatch).
bool StartQdex(Browser& browser);
// The command loop until a quit; then the quit sequence.
void CommandLoop(Browser& browser);
// Runs one command key as the loop's dispatch table does. False when the
// key ends the loop.
bool DispatchCommand(Browser& browser, KeyCode key);
// The quit sequence: index saved when cards changed, the serial port
// closed, back to the starting directory, screen cleared.
void QuitQdex(Browser& browser);

// Number of live cards (entries other than holes).
int CardCount(const Browser& browser);

// The card screen.
void DrawCardScreen(Browser& browser);
// mode 'A' (new card) or 'E' (existing card); returns F2, F9 or F10.
KeyCode EditCardForm(Browser& browser, CardRecord& card, char mode);
bool ValidName(const CardRecord& card);

// Card entry, editing and deletion.
void AddCards(Browser& browser);
void EditCurrentCard(Browser& browser);
void DeleteCurrentCard(Browser& browser);

// F1.
void ShowHelp(Browser& browser);

// Searching. FindPrompt asks for a key (empty preset) or searches the preset
// at once; 1 when the user accepted a card, else 0. SpeedSearch gives 0 after
// Enter or ESC, else the key that ended it, to be run as the next command.
int FindPrompt(Browser& browser, const std::string& preset);
int KeySearch(Browser& browser, const std::string& key);
int GeneralSearch(Browser& browser, const std::string& key);
KeyCode SpeedSearch(Browser& browser);

// F8 and an accepted command-line name: the dial screen on a card.
void DialCard(Browser& browser, CardRecord& card);

// END, F5 and F9.
void ScanCards(Browser& browser);
void RunCommandShell(Browser& browser);
void RunPrintUtility(Browser& browser);

}  // namespace qdex
