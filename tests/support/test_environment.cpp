// Every test program runs silenced, on a fixed day, and knows where the
// built programs are, whatever environment ctest or a developer starts it
// in.
#include <cstdlib>

#include "tests/support/today.h"

namespace {

struct TestEnvironment {
  TestEnvironment() {
    ::setenv("QDEX_SOUND", "off", 1);
    ::setenv("QDEX_BUILD_DIR", QDEX_BUILD_DIR, 0);
    qdex::SetDateSource([] { return qdex::test::kTestToday; });
  }
};

const TestEnvironment test_environment;

}  // namespace
