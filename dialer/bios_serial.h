// The BIOS serial services on this host: initialise, send one character,
// receive one character and line status, per port index 0..3, with the
// PC's results (bit 7 of the status is the time-out). The device of a
// port, once initialised, stays open until the end of the run, so that
// the modem's answer between two calls is not lost.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "console/console.h"
#include "platform/pc_error.h"
#include "platform/serial_port.h"

namespace qdex {

inline constexpr std::uint8_t kBiosTimeOut = 0x80;
// Transmit holding and shift registers empty: a line ready to send.
inline constexpr std::uint8_t kBiosLineReady = 0x60;
// Initialisation parameter of 300 baud, no parity, 1 stop bit, 8 data bits.
inline constexpr std::uint8_t kBios300N81 = 0x43;

struct BiosSerial {
  BiosSerial();
  ~BiosSerial();
  BiosSerial(const BiosSerial&) = delete;
  BiosSerial& operator=(const BiosSerial&) = delete;

  std::array<std::unique_ptr<SerialPort>, 4> Devices;
  // The speed each line was initialised to.
  std::array<unsigned, 4> Bauds{};
  // Why the last initialisation could not reach its device.
  std::string LastOpenError;
  TerminationHandler OnEnd;
};

// Service 0: sets the line from the parameter byte (baud in bits 7-5,
// parity in 4-3, stop bits in 2, data bits in 1-0). Gives the line status.
std::uint8_t BiosSerialInit(BiosSerial& bios, int index, std::uint8_t parameters);
// Service 1: sends one character and, as the UART's transmitter did,
// takes the character's time on the line. Gives the line status; the
// time-out bit when the character could not go.
std::uint8_t BiosSerialSend(BiosSerial& bios, int index, std::uint8_t ch);
// Service 2: one received character. The time-out bit in the status (and
// no character) when none came within one short wait, which is measured
// on the console's clock.
struct BiosReceived {
  std::uint8_t Status = kBiosTimeOut;
  std::uint8_t Char = 0;
};
BiosReceived BiosSerialReceive(BiosSerial& bios, Console& con, int index);
// Service 3: the line status; the time-out bit when the port's device
// cannot be reached.
std::uint8_t BiosSerialStatus(BiosSerial& bios, int index);
// Closes every device with DTR and RTS dropped.
void BiosSerialCloseAll(BiosSerial& bios);

}  // namespace qdex
