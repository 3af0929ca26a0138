#include "console/console.h"

namespace qdex {

namespace {
// Long work shows its progress at least this often.
constexpr std::int64_t kPulseMs = 100;
}  // namespace

void PresentScreen(Console& con) {
  con.Device.Present(con.Screen.Video);
  con.LastPresentMs = con.Device.NowMs();
}

void Pulse(Console& con) {
  if (con.Device.NowMs() - con.LastPresentMs >= kPulseMs) PresentScreen(con);
}

}  // namespace qdex
