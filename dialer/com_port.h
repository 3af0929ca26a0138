// The serial port driver: a table of ports 1 to 15 (only 1 to 4 can be
// open), each open port with its receive and transmit rings and a
// background thread that moves bytes between the device and the rings as
// the port's interrupt handler did. Serial operations report success as a
// boolean and never wait for room.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/pc_error.h"
#include "platform/serial_port.h"
#include "platform/unique_fd.h"

namespace qdex {

inline constexpr int kComPortSlots = 15;
inline constexpr int kComPortsUsable = 4;
inline constexpr std::int16_t kMinReceiveSize = 128;
inline constexpr std::int16_t kMinTransmitSize = 64;

// A ring of bytes: count bytes from the read position on, with wrap.
struct ComRing {
  std::vector<std::uint8_t> Buffer;
  std::int16_t Size = 0;
  std::int16_t Count = 0;
  std::int16_t WritePos = 0;
  std::int16_t ReadPos = 0;
};

struct ComPortState {
  // Everything below the lock is shared with the port's thread.
  std::mutex Lock;
  std::condition_variable Changed;
  // True while no byte is on its way to the device, so that the next one
  // queued must wake the thread.
  bool TransmitterIdle = true;
  ComRing Receive;
  ComRing Transmit;
  bool Stopping = false;
  // The device hung up or failed: bytes queued go nowhere.
  bool DeviceGone = false;
  // When a byte last moved either way.
  std::chrono::steady_clock::time_point LastActivity;

  std::unique_ptr<SerialPort> Device;
  UniqueFd Wake;  // eventfd: the program's way to wake the thread
  std::thread Handler;
};

struct ComPortTable {
  ComPortTable();
  // Closes every open port with DTR and RTS dropped.
  ~ComPortTable();
  ComPortTable(const ComPortTable&) = delete;
  ComPortTable& operator=(const ComPortTable&) = delete;

  // Slot n - 1 holds port n; empty while the port is closed.
  std::array<std::unique_ptr<ComPortState>, kComPortSlots> Slots;
  // The device and the reason of the last open that failed at the device
  // ("/dev/ttyS0 is in use by another program"); empty after a success.
  std::string LastOpenError;
  // Every way out of the program closes the open ports.
  TerminationHandler OnEnd;
};

bool ComOpen(ComPortTable& table, int port, std::uint16_t baud, char parity, int data_bits,
             int stop_bits, std::int16_t receive_size, std::int16_t transmit_size,
             bool raise_dtr_rts);
void ComClose(ComPortTable& table, int port, bool drop_dtr_rts);
// Closes every open port with DTR and RTS dropped.
void ComCloseAll(ComPortTable& table);
bool ComGet(ComPortTable& table, int port, std::uint8_t& byte);
bool ComPut(ComPortTable& table, int port, std::uint8_t byte);
// Queues the bytes in order up to the first one refused; the count queued,
// or -1 for no bytes at all.
std::int16_t ComWrite(ComPortTable& table, int port, std::string_view bytes);
bool ComFlushInput(ComPortTable& table, int port);
bool ComIsOpen(const ComPortTable& table, int port);

// Waits, in real time, for the device's side of the line: until a received
// byte is held (true) or max_ms passed (false).
bool ComWaitReceive(ComPortTable& table, int port, int max_ms);
// Until the transmit ring has left and no byte has moved for quiet_ms, or
// max_ms passed.
void ComWaitQuiet(ComPortTable& table, int port, int quiet_ms, int max_ms);

}  // namespace qdex
