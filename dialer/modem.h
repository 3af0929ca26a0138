// The modem dialogue: the port opened through the driver or through the
// BIOS serial services, the start-up check and initialisation, command
// strings with the dialing codes expanded, one response word read back,
// and the dialing of a number with its pauses, busy redial and hang-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "dialer/bios_serial.h"
#include "dialer/com_port.h"
#include "store/header.h"

namespace qdex {

inline constexpr std::size_t kModemCommandMax = 40;
inline constexpr std::size_t kModemResponseMax = 255;
inline constexpr std::size_t kDialNumberMax = 40;
inline constexpr const char* kAbortResponse = "ABORT";

// What the dialogue works with: the console, the settings in memory (the
// port index may change for the run, never on disk) and the two ways to
// the port.
struct Modem {
  Modem(Console& con, DataFileHeader& header, ComPortTable& ports)
      : Con(con), Header(header), Ports(ports) {}
  Console& Con;
  DataFileHeader& Header;
  ComPortTable& Ports;
  BiosSerial Bios;
};

bool UsesBiosSerial(const Modem& modem);

void OpenModemPort(Modem& modem, int index);
bool CheckModemPort(Modem& modem, int index);
// The text with each letter a..z replaced by its dialing code, cut to 40
// characters at every step.
std::string ExpandDialCodes(const DialCodeTable& codes, std::string_view text);
void SendModemString(Modem& modem, int index, std::string_view text);
std::string ReadModemResponse(Modem& modem, int index);
void DialNumber(Modem& modem, std::string number);
void ModemStartup(Modem& modem);
// At quit: the driver's port closed with DTR and RTS dropped.
void ModemQuit(Modem& modem);

}  // namespace qdex
