// The driver's rings and its interrupt handler's stand-in: one thread per
// open port, asleep in poll on the device and a wake descriptor, that
// stores received bytes into the receive ring (dropping them when it is
// full) and feeds the transmit ring to the device. The program and the
// thread change the rings only under the port's lock.

#include "dialer/com_port.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>
#include <string_view>
#include <system_error>

#include "platform/device_names.h"

namespace qdex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCloseDrainMs = 1000;

// Whether the line can be set to parity letter (N, O, E, M or S: upper
// case only), data bits (5 to 8) and stop bits (1 or 2).
bool LineSettingsValid(char parity, int data_bits, int stop_bits) {
  return std::string_view("NOEMS").find(parity) != std::string_view::npos && data_bits >= 5 &&
         data_bits <= 8 && (stop_bits == 1 || stop_bits == 2);
}

// The state of an open port, or null.
ComPortState* OpenPort(const ComPortTable& table, int port) {
  if (port < 1 || port > kComPortSlots) return nullptr;
  return table.Slots[static_cast<std::size_t>(port - 1)].get();
}

bool MakeRing(ComRing& ring, std::int16_t size) {
  try {
    ring.Buffer.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  ring.Size = size;
  ring.Count = 0;
  ring.WritePos = 0;
  ring.ReadPos = 0;
  return true;
}

std::int16_t Advance(const ComRing& ring, std::int16_t pos, int by = 1) {
  return static_cast<std::int16_t>((pos + by) % ring.Size);
}

void WakeHandler(ComPortState& state) {
  const std::uint64_t one = 1;
  // The counter only grows; a full counter still leaves the thread awake.
  [[maybe_unused]] ssize_t n = ::write(state.Wake.Get(), &one, sizeof one);
}

// Bytes from the device into the receive ring; false when it has gone.
bool ReceiveFromDevice(ComPortState& state, std::vector<std::uint8_t>& chunk, bool hung_up) {
  ssize_t n = state.Device->Read(chunk.data(), chunk.size());
  if (n < 0 || (n == 0 && hung_up)) return false;
  if (n == 0) return true;
  std::lock_guard<std::mutex> lock(state.Lock);
  ComRing& ring = state.Receive;
  for (ssize_t i = 0; i < n; ++i) {
    // A full ring drops the byte and keeps what it holds.
    if (ring.Count >= ring.Size) continue;
    ring.Buffer[static_cast<std::size_t>(ring.WritePos)] = chunk[static_cast<std::size_t>(i)];
    ring.WritePos = Advance(ring, ring.WritePos);
    ++ring.Count;
  }
  state.LastActivity = Clock::now();
  state.Changed.notify_all();
  return true;
}

// The bytes at the transmit ring's read position out to the device; false
// when it has gone.
bool TransmitToDevice(ComPortState& state, std::vector<std::uint8_t>& chunk) {
  std::size_t n = 0;
  {
    std::lock_guard<std::mutex> lock(state.Lock);
    const ComRing& ring = state.Transmit;
    std::size_t run = static_cast<std::size_t>(std::min<int>(ring.Count, ring.Size - ring.ReadPos));
    n = std::min(run, chunk.size());
    std::copy_n(ring.Buffer.begin() + ring.ReadPos, n, chunk.begin());
  }
  ssize_t sent = n > 0 ? state.Device->Write(chunk.data(), n) : 0;
  if (sent < 0) return false;
  std::lock_guard<std::mutex> lock(state.Lock);
  ComRing& ring = state.Transmit;
  ring.ReadPos = Advance(ring, ring.ReadPos, static_cast<int>(sent));
  ring.Count = static_cast<std::int16_t>(ring.Count - sent);
  if (ring.Count == 0) state.TransmitterIdle = true;
  if (sent > 0) state.LastActivity = Clock::now();
  state.Changed.notify_all();
  return true;
}

void DeviceHasGone(ComPortState& state) {
  std::lock_guard<std::mutex> lock(state.Lock);
  state.DeviceGone = true;
  state.Changed.notify_all();
}

// The port's interrupt handler: sleeps until the device or the program
// has something for it, serves every pending cause and sleeps again.
void ServePort(ComPortState& state) {
  std::vector<std::uint8_t> chunk(4096);
  for (;;) {
    bool want_out = false;
    bool gone = false;
    {
      std::lock_guard<std::mutex> lock(state.Lock);
      if (state.Stopping) return;
      gone = state.DeviceGone;
      if (gone && state.Transmit.Count > 0) {
        // Nothing is connected: queued bytes leave into nowhere.
        state.Transmit.Count = 0;
        state.Transmit.ReadPos = state.Transmit.WritePos;
        state.TransmitterIdle = true;
        state.Changed.notify_all();
      }
      want_out = !gone && state.Transmit.Count > 0;
    }
    pollfd fds[2] = {
        {state.Wake.Get(), POLLIN, 0},
        {state.Device->Fd(), static_cast<short>(POLLIN | (want_out ? POLLOUT : 0)), 0}};
    int ready = ::poll(fds, gone ? 1 : 2, -1);
    if (ready < 0) continue;  // interrupted
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(state.Wake.Get(), &count, sizeof count);
    }
    if (gone) continue;
    short events = fds[1].revents;
    bool hung_up = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if ((events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        !ReceiveFromDevice(state, chunk, hung_up)) {
      DeviceHasGone(state);
      continue;
    }
    if ((events & POLLOUT) != 0 && !TransmitToDevice(state, chunk)) DeviceHasGone(state);
  }
}

// The thread runs with every signal blocked: they belong to the program's
// own thread, which looks at them where it waits.
std::thread StartHandler(ComPortState& state) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread handler;
  try {
    handler = std::thread(ServePort, std::ref(state));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return handler;
}

}  // namespace

ComPortTable::ComPortTable() : OnEnd([this] { ComCloseAll(*this); }) {}

ComPortTable::~ComPortTable() { ComCloseAll(*this); }

bool ComOpen(ComPortTable& table, int port, std::uint16_t baud, char parity, int data_bits,
             int stop_bits, std::int16_t receive_size, std::int16_t transmit_size,
             bool raise_dtr_rts) {
  if (port < 1 || port > kComPortsUsable) return false;
  // A port that is open must be closed before it is opened again.
  if (OpenPort(table, port) != nullptr) return false;
  if (receive_size < kMinReceiveSize || transmit_size < kMinTransmitSize) return false;
  std::unique_ptr<ComPortState> state;
  try {
    state = std::make_unique<ComPortState>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!MakeRing(state->Receive, receive_size) || !MakeRing(state->Transmit, transmit_size)) {
    return false;
  }
  state->TransmitterIdle = true;

  // Configuration: the arguments are checked before the device is touched.
  if (baud < 2 || !LineSettingsValid(parity, data_bits, stop_bits)) return false;

  const std::string path = SerialDevicePath(port);
  SerialOpenResult opened =
      OpenSerialPort(path, {baud, parity, data_bits, stop_bits}, raise_dtr_rts);
  if (!opened.Port) {
    table.LastOpenError = path + " " + opened.Reason;
    return false;
  }
  state->Device = std::move(opened.Port);
  state->Wake = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!state->Wake) {
    table.LastOpenError = path + " cannot be served (no event descriptor)";
    return false;
  }
  state->LastActivity = Clock::now();
  // Whatever the device held from before the open is not this run's.
  ::tcflush(state->Device->Fd(), TCIFLUSH);
  try {
    state->Handler = StartHandler(*state);
  } catch (const std::system_error&) {
    table.LastOpenError = path + " cannot be served (no thread)";
    return false;
  }
  table.LastOpenError.clear();
  table.Slots[static_cast<std::size_t>(port - 1)] = std::move(state);
  return true;
}

void ComClose(ComPortTable& table, int port, bool drop_dtr_rts) {
  ComPortState* state = OpenPort(table, port);
  if (state == nullptr) return;
  {
    // The bytes still queued (the hang-up command, mostly) get a short
    // while to leave; a line that does not take them never holds the close.
    std::unique_lock<std::mutex> lock(state->Lock);
    state->Changed.wait_for(lock, std::chrono::milliseconds(kCloseDrainMs),
                            [&] { return state->Transmit.Count == 0 || state->DeviceGone; });
    state->Stopping = true;
  }
  WakeHandler(*state);
  if (state->Handler.joinable()) state->Handler.join();
  state->Device->Close(drop_dtr_rts);
  table.Slots[static_cast<std::size_t>(port - 1)].reset();
}

void ComCloseAll(ComPortTable& table) {
  for (int port = 1; port <= kComPortSlots; ++port) ComClose(table, port, true);
}

bool ComIsOpen(const ComPortTable& table, int port) { return OpenPort(table, port) != nullptr; }

bool ComGet(ComPortTable& table, int port, std::uint8_t& byte) {
  ComPortState* state = OpenPort(table, port);
  if (state == nullptr) return false;
  std::lock_guard<std::mutex> lock(state->Lock);
  ComRing& ring = state->Receive;
  if (ring.Count <= 0) {
    byte = 255;
    return false;
  }
  byte = ring.Buffer[static_cast<std::size_t>(ring.ReadPos)];
  ring.ReadPos = Advance(ring, ring.ReadPos);
  --ring.Count;
  return true;
}

bool ComPut(ComPortTable& table, int port, std::uint8_t byte) {
  ComPortState* state = OpenPort(table, port);
  if (state == nullptr) return false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(state->Lock);
    ComRing& ring = state->Transmit;
    if (ring.Count >= ring.Size) return false;
    ring.Buffer[static_cast<std::size_t>(ring.WritePos)] = byte;
    ring.WritePos = Advance(ring, ring.WritePos);
    ++ring.Count;
    // The first byte after an idle spell starts the transmitter; the rest
    // follow as the device takes them.
    if (state->TransmitterIdle) {
      state->TransmitterIdle = false;
      wake = true;
    }
  }
  if (wake) WakeHandler(*state);
  return true;
}

std::int16_t ComWrite(ComPortTable& table, int port, std::string_view bytes) {
  if (bytes.empty()) return -1;
  std::int16_t queued = 0;
  for (char c : bytes) {
    if (queued == INT16_MAX || !ComPut(table, port, static_cast<std::uint8_t>(c))) break;
    ++queued;
  }
  return queued;
}

bool ComFlushInput(ComPortTable& table, int port) {
  ComPortState* state = OpenPort(table, port);
  if (state == nullptr) return false;
  std::lock_guard<std::mutex> lock(state->Lock);
  state->Receive.ReadPos = 0;
  state->Receive.WritePos = 0;
  state->Receive.Count = 0;
  return true;
}

bool ComWaitReceive(ComPortTable& table, int port, int max_ms) {
  ComPortState* state = OpenPort(table, port);
  if (state == nullptr) return false;
  std::unique_lock<std::mutex> lock(state->Lock);
  return state->Changed.wait_for(lock, std::chrono::milliseconds(max_ms),
                                 [&] { return state->Receive.Count > 0; });
}

void ComWaitQuiet(ComPortTable& table, int port, int quiet_ms, int max_ms) {
  ComPortState* state = OpenPort(table, port);
  if (state == nullptr) return;
  const auto quiet = std::chrono::milliseconds(quiet_ms);
  const auto deadline = Clock::now() + std::chrono::milliseconds(max_ms);
  std::unique_lock<std::mutex> lock(state->Lock);
  for (;;) {
    auto now = Clock::now();
    bool sent = state->Transmit.Count == 0 || state->DeviceGone;
    if ((sent && now - state->LastActivity >= quiet) || now >= deadline) return;
    auto until = sent ? std::min(deadline, state->LastActivity + quiet) : deadline;
    state->Changed.wait_until(lock, until);
  }
}

}  // namespace qdex
