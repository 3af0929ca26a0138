// F8 and a card found from the command line: the dial screen. While no
// serial port has passed the start-up check, dialing is off for the run
// and the screen only says so.

#include "browser/browser.h"
#include "console/console_output.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "store/header.h"

namespace qdex {
namespace {

bool DialingEnabled(const Browser& browser) {
  return browser.CardStore.Header.ComPort != kDialingDisabled;
}

void ShowDialingDisabled(Console& con) {
  GoToXY(con, 9, 23);
  Write(con, "DIALING DISABLED -- Use QDEXINST to change.  Press any key...");
  ReadKeyCode(con);
}

}  // namespace

void DialScreen(Browser& browser, [[maybe_unused]] CardRecord& card) {
  Console& con = browser.Con;
  ClearArea(con, 1, 23, 80, 25);
  if (!DialingEnabled(browser)) {
    ShowDialingDisabled(con);
    return;
  }
  // The number slots, the codes panel and the dial box follow here once
  // the serial driver and the modem dialogue exist; until then no port
  // passes the start-up check and this point is not reached.
}

}  // namespace qdex
