// Every test program runs silenced, on a fixed day, without a QDEX_DIR,
// and knows where the built programs are, whatever environment ctest or a
// developer starts it in.
#include <cstdlib>

#include "tests/support/today.h"

namespace {

struct TestEnvironment {
  TestEnvironment() {
    ::setenv("QDEX_SOUND", "off", 1);
    // The pair is where each test puts it, never in a directory of the
    // developer's own.
    ::unsetenv("QDEX_DIR");
    ::setenv("QDEX_BUILD_DIR", QDEX_BUILD_DIR, 0);
    qdex::SetDateSource([] { return qdex::test::kTestToday; });
  }
};

const TestEnvironment test_environment;

}  // namespace
