// The day every test runs on: in-process tests get it from the store's
// date source (set for every test program), the programs run in tmux get
// it from faketime. No test depends on the day it really runs.
#pragma once

#include "store/card_record.h"

namespace qdex::test {

inline constexpr PackedDate kTestToday = MakePackedDate(1989, 3, 15);
// faketime's form of the same day, at noon so that no time zone moves it.
inline constexpr const char* kTestTodayFaked = "@1989-03-15 12:00:00";

}  // namespace qdex::test
