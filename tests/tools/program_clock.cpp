// Preloaded with faketime into a program that a real-terminal test runs,
// so that the program's timed waits keep to the clock faketime gives it.
//
// faketime fakes the monotonic clock and scales sleeps and polls by the
// rate of its "xN" form, but it hands two absolute waits on the monotonic
// clock to the host unconverted:
// - a condition variable's timed wait (std::condition_variable::wait_for
//   and wait_until on the steady clock) would wait for a deadline on the
//   faked clock, which the real clock reaches years later;
// - with the monotonic clock left real (FAKETIME_DONT_FAKE_MONOTONIC=1),
//   clock_nanosleep with TIMER_ABSTIME returns at once, so that a program
//   that sleeps to a deadline spins through every delay.
// Both are mended here: the deadline on the faked clock becomes the real
// deadline that lies as far ahead in the program's time, divided by the
// rate. Every other call goes through to faketime as it is.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// How many times as fast as the real one the program's monotonic clock
// runs: the rate of faketime's "xN" when faketime fakes that clock, else 1.
double monotonic_rate = 1.0;

__attribute__((constructor)) void ReadRate() {
  const char* keep_real = std::getenv("FAKETIME_DONT_FAKE_MONOTONIC");
  if (keep_real != nullptr && std::strcmp(keep_real, "1") == 0) return;
  const char* faked = std::getenv("FAKETIME");
  if (faked == nullptr) return;
  const char* x = std::strrchr(faked, 'x');
  if (x == nullptr) return;
  const double rate = std::strtod(x + 1, nullptr);
  if (rate > 0) monotonic_rate = rate;
}

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

timespec FromNs(std::int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
  t.tv_nsec = static_cast<long>(ns % kNsPerSecond);
  return t;
}

// The real monotonic time at which the program's clock reads deadline.
timespec RealDeadline(const timespec& deadline) {
  timespec program_now{};
  clock_gettime(CLOCK_MONOTONIC, &program_now);  // faketime's clock
  timespec real_now{};
  syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &real_now);
  std::int64_t ahead = Ns(deadline) - Ns(program_now);
  if (ahead < 0) ahead = 0;
  return FromNs(Ns(real_now) +
                static_cast<std::int64_t>(static_cast<double>(ahead) / monotonic_rate));
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int clock_nanosleep(clockid_t clock, int flags, const timespec* request, timespec* remain) {
  if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0) {
    const timespec real = RealDeadline(*request);
    if (syscall(SYS_clock_nanosleep, CLOCK_MONOTONIC, TIMER_ABSTIME, &real, nullptr) != 0) {
      return errno;
    }
    return 0;
  }
  using Function = int (*)(clockid_t, int, const timespec*, timespec*);
  static const Function next = Next<Function>("clock_nanosleep");
  return next(clock, flags, request, remain);
}

int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t clock,
                           const timespec* deadline) {
  using Function = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
  static const Function next = Next<Function>("pthread_cond_clockwait");
  if (clock == CLOCK_MONOTONIC) {
    const timespec real = RealDeadline(*deadline);
    return next(cond, mutex, clock, &real);
  }
  return next(cond, mutex, clock, deadline);
}

}  // extern "C"
