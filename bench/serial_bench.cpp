// Bytes through the serial driver over a pseudo-terminal: from ComWrite
// through the transmit ring and the port's thread to the device, and from
// the device through the thread and the receive ring to ComGet; and the
// thread's processor time while nothing moves.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "dialer/com_port.h"

namespace qdex {
namespace {

constexpr std::size_t kChunk = 4096;
constexpr std::int16_t kRing = 16384;

// A pseudo-terminal whose slave is COM1.
struct PtyLine {
  PtyLine() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::grantpt(master);
    ::unlockpt(master);
    ::setenv("QDEX_COM1", ::ptsname(master), 1);
  }
  ~PtyLine() {
    ::close(master);
    ::unsetenv("QDEX_COM1");
  }
  int master = -1;
};

void WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, 100);
}

void BM_ComWriteToDevice(benchmark::State& state) {
  PtyLine line;
  ComPortTable ports;
  if (!ComOpen(ports, 1, 9600, 'N', 8, 1, kRing, kRing, true)) {
    state.SkipWithError("no port");
    return;
  }
  const std::string chunk(kChunk, 'x');
  std::vector<char> buffer(65536);
  std::int64_t total = 0;
  for (auto _ : state) {
    std::size_t queued = 0;
    while (queued < chunk.size()) {
      std::int16_t n = ComWrite(ports, 1, std::string_view(chunk).substr(queued));
      queued += static_cast<std::size_t>(n > 0 ? n : 0);
      if (n <= 0) std::this_thread::yield();
    }
    std::size_t read = 0;
    while (read < queued) {
      ssize_t n = ::read(line.master, buffer.data(), buffer.size());
      if (n > 0) {
        read += static_cast<std::size_t>(n);
      } else {
        WaitReadable(line.master);
      }
    }
    total += static_cast<std::int64_t>(read);
  }
  state.SetBytesProcessed(total);
  ComClose(ports, 1, true);
}
BENCHMARK(BM_ComWriteToDevice)->UseRealTime();

void BM_DeviceToComGet(benchmark::State& state) {
  PtyLine line;
  ComPortTable ports;
  if (!ComOpen(ports, 1, 9600, 'N', 8, 1, kRing, kRing, true)) {
    state.SkipWithError("no port");
    return;
  }
  const std::string chunk(kChunk, 'y');
  std::int64_t total = 0;
  for (auto _ : state) {
    std::size_t written = 0;
    while (written < chunk.size()) {
      ssize_t n = ::write(line.master, chunk.data() + written, chunk.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
    }
    std::size_t got = 0;
    std::uint8_t byte = 0;
    while (got < written) {
      if (ComGet(ports, 1, byte)) {
        ++got;
      } else {
        ComWaitReceive(ports, 1, 100);
      }
    }
    total += static_cast<std::int64_t>(got);
  }
  state.SetBytesProcessed(total);
  ComClose(ports, 1, true);
}
BENCHMARK(BM_DeviceToComGet)->UseRealTime();

double ProcessCpuSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The open port's thread while the line is silent: the process's processor
// time over a second of sleep is the thread's.
void BM_IdlePortThread(benchmark::State& state) {
  PtyLine line;
  ComPortTable ports;
  if (!ComOpen(ports, 1, 300, 'N', 8, 1, 256, 256, true)) {
    state.SkipWithError("no port");
    return;
  }
  double busy = 0;
  double elapsed = 0;
  for (auto _ : state) {
    double cpu_before = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    busy += ProcessCpuSeconds() - cpu_before;
  }
  state.counters["core_percent"] = 100.0 * busy / elapsed;
  ComClose(ports, 1, true);
}
BENCHMARK(BM_IdlePortThread)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qdex
