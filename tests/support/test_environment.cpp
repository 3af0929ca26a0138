// Every test program runs silenced and knows where the built programs are,
// whatever environment ctest or a developer starts it in.
#include <cstdlib>

namespace {

struct TestEnvironment {
  TestEnvironment() {
    ::setenv("QDEX_SOUND", "off", 1);
    ::setenv("QDEX_BUILD_DIR", QDEX_BUILD_DIR, 0);
  }
};

const TestEnvironment test_environment;

}  // namespace
