// QDEX's start-up: banner, the data directory, the store, the version
// check, the command-line switches, the modem and the names given on the
// command line; and the run as a whole.

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "browser/browser_internal.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/text_utils.h"
#include "platform/data_directory.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/pc_error.h"
#include "platform/version.h"
#include "store/card_ops.h"

namespace qdex {
namespace {

// A failed port check is told from here down, below the start-up lines.
constexpr int kFailureColumn = 16;
constexpr int kFailureRow = 24;

}  // namespace

void ModemStartup(Browser& browser) {
  if (browser.Dialer.Startup) {
    browser.Dialer.Startup();
    return;
  }
  Console& con = browser.Con;
  std::int16_t& com_port = browser.Settings.ComPort;
  if (com_port == kDialingDisabled) {
    WriteLine(con, "Dialing DISABLED -- COM port check bypassed.");
    Delay(con, 100);
    return;
  }
  Write(con, "Checking COM port " + std::to_string(com_port + 1) + " ... ");
  // Without a dialer no port passes the check, so dialing stays off for
  // the run.
  GoToXY(con, kFailureColumn, kFailureRow);
  SetTextAttr(con, AttrAlert);
  Write(con, "\a");
  WriteLine(con, "FAILURE!");
  SetTextAttr(con, AttrText);
  WriteLine(con, "CALL function will be unavailable.");
  Write(con, "Press any key...");
  com_port = kDialingDisabled;
  while (!KeyWaiting(con)) Delay(con, 10);
}

namespace {

void ApplySwitches(Browser& browser) {
  for (const std::string& argument : browser.Arguments) {
    if (argument.find("/2") != std::string::npos) browser.Settings.ComPort = 1;
    if (UpperCase(argument).find("/B") != std::string::npos) {
      UseBiosOutput(browser.Con);
    }
  }
  // A VMODE holding BIOS has set BiosOutput already, in InitScreen.
}

// Gives the directory the pair must be in, or empty when it is searched
// for.
std::string ChooseDataDirectory(Browser& browser) {
  if (!browser.DataDirectory.empty()) {
    ChangeDirectory(browser.DataDirectory, "DataDirectory");
    return CurrentDirectory();
  }
  FileSystem& files = browser.CardStore.Files();
  if (files.IsFile(kDataFileName)) return {};
  std::string found = SearchPath(files, kDataFileName);
  if (!found.empty()) ChangeDirectory(DirectoryOf(found), "DataDirectory");
  return {};
}

// Each parameter without a "/" is a name: it is searched by its key, and a
// card the user accepts is dialed, one name after the other before the
// first command. An empty parameter names nothing.
void LookUpNamesGiven(Browser& browser) {
  for (const std::string& argument : browser.Arguments) {
    if (argument.empty() || argument.find('/') != std::string::npos) continue;
    DrawCardScreen(browser);
    ShowCursor(browser.Con);
    if (FindPrompt(browser, argument) == 1) DialCard(browser, browser.CurrentCard);
  }
}

}  // namespace

bool StartQdex(Browser& browser) {
  Console& con = browser.Con;
  InitScreen(con);
  browser.SwapState = 0;
  SetTextAttr(con, AttrText);
  ClearScreen(con);

  WriteLine(con, "QUENDIREX  version " + std::string(kQdexVersion));
  WriteLine(con);
  Write(con, "Loading data and index files...");
  browser.StartDirectory = CurrentDirectory();

  // A directory given is where the pair is opened or made, never one found
  // along PATH instead.
  const std::string directory = ChooseDataDirectory(browser);
  OpenStore(browser.CardStore, PairFilePath(directory, kDataFileName),
            PairFilePath(directory, kIndexFileName));
  browser.Settings = browser.CardStore.Header();

  if ((browser.Settings.Version & kVersionBit) == 0) {
    Write(con, "\a");
    WriteLine(con, " ERROR: QDEX.DAT version mismatch.  Aborting...");
    return false;
  }
  WriteLine(con, "Done.");
  // A pack cut short by a crash was put right by the open: say which way,
  // and wait until the user has seen it (the key is left for the command
  // loop to discard).
  if (std::string repaired = PackRecoveryText(browser.CardStore.Recovered()); !repaired.empty()) {
    WriteLine(con, repaired);
    WriteLine(con, "Press any key...");
    while (!KeyWaiting(con)) Delay(con, 10);
  }

  ApplySwitches(browser);
  WriteLine(con);

  ModemStartup(browser);

  BlankCard(browser.CurrentCard);
  browser.RedrawScreen = true;
  browser.PendingKey = 0;
  FirstCard(browser.CardStore, browser.CurrentCard);
  if (std::int32_t damaged = browser.CardStore.DamagedEntries(); damaged > 0) {
    browser.Notice =
        "QDEX.IDX has " + std::to_string(damaged) + " damaged entries; F7 rebuilds the file.";
  }

  LookUpNamesGiven(browser);
  return true;
}

int RunQdex(Browser& browser) {
  try {
    if (!StartQdex(browser)) return 0;
    CommandLoop(browser);
  } catch (const TerminateRequest& request) {
    // A hang-up or termination ends the run as Shift-F10 does.
    QuitQdex(browser);
    return 128 + request.Signal;
  }
  return 0;
}

}  // namespace qdex
