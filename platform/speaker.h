// The PC speaker: a tone of a frequency for a duration. The console fills
// this in; the store sounds its refusal beep through it.
#pragma once

namespace qdex {

class Speaker {
 public:
  virtual ~Speaker() = default;
  // Sounds hz for ms milliseconds and returns when the tone has ended.
  virtual void Tone(int hz, int ms) = 0;
};

// The refusal sound of every program: 1000 Hz for 30 ms.
inline constexpr int kBeepHz = 1000;
inline constexpr int kBeepMs = 30;

inline void Beep(Speaker& speaker) { speaker.Tone(kBeepHz, kBeepMs); }

}  // namespace qdex
