// PC device names to host destinations, with the environment's overrides.
#include "platform/device_names.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

using Kind = PrintDestination::Kind;

struct EnvSetting {
  const char* Name;
  const char* Value;
};

// Every variable that could change a mapping is set for each case, empty
// when the case does not name it, so the machine's own settings never count.
class DeviceNamesTest : public ::testing::Test {
 protected:
  // Replaces the settings of the case before. The old objects are destroyed first, so nothing
  // their destructors do can touch the new values. A setting whose name is not in the list below
  // is silently left out, so a new variable must be added there too.
  void With(const std::vector<EnvSetting>& settings) {
    env_.clear();
    for (const char* name : {"QDEX_PRN", "QDEX_LPT1", "QDEX_LPT2", "QDEX_LPT3", "QDEX_COM1",
                             "QDEX_COM2", "QDEX_COM3", "QDEX_COM4", "QDEX_AUX", "QDEX_NUL"}) {
      std::string value;
      for (const EnvSetting& s : settings) {
        // There is no break, so the last of two settings with the same name counts.
        if (std::string(s.Name) == name) value = s.Value;
      }
      env_.emplace_back(name, value);
    }
  }
  // A deque builds its elements in place and never moves them as it grows at the end, so ScopedEnv
  // need not be movable. The settings last until the next With or the end of the test.
  std::deque<ScopedEnv> env_;
};

TEST_F(DeviceNamesTest, SerialPortsAreTtySUnlessTheEnvironmentNamesADevice) {
  With({});
  // Ports count from 1 and the host's devices from 0, so port 4 is ttyS3; numbers outside 1 to 4
  // give an empty path.
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(4), "/dev/ttyS3");
  EXPECT_EQ(SerialDevicePath(0), "");
  EXPECT_EQ(SerialDevicePath(5), "");
  With({{"QDEX_COM2", "/dev/ttyACM0"}});
  EXPECT_EQ(SerialDevicePath(2), "/dev/ttyACM0");
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
}

TEST_F(DeviceNamesTest, PrintDevicesMapToTheirDefaultsAndOverrides) {
  struct Case {
    std::vector<EnvSetting> Env;
    const char* Name;
    PrintDestination Want;
  };
  // AUX follows COM1, its override included, until QDEX_AUX names something itself. PRN and LPT1
  // share a default, but QDEX_PRN moves PRN alone. A leading bar makes a command only in a
  // variable's value, where it is stripped; in a name it is refused, and the refused name is kept
  // as the text.
  const std::vector<Case> cases = {
      {{}, "PRN", {Kind::File, "/dev/lp0"}},
      {{}, "prn", {Kind::File, "/dev/lp0"}},
      {{}, "LPT1", {Kind::File, "/dev/lp0"}},
      {{}, "LPT2", {Kind::File, "/dev/lp1"}},
      {{}, "LPT3", {Kind::File, "/dev/lp2"}},
      {{}, "NUL", {Kind::File, "/dev/null"}},
      {{}, "COM1", {Kind::File, "/dev/ttyS0"}},
      {{}, "AUX", {Kind::File, "/dev/ttyS0"}},
      {{}, "COM2", {Kind::File, "/dev/ttyS1"}},
      {{{"QDEX_COM1", "/dev/ttyUSB3"}}, "AUX", {Kind::File, "/dev/ttyUSB3"}},
      {{{"QDEX_COM1", "/dev/ttyUSB3"}, {"QDEX_AUX", "/tmp/aux"}}, "AUX", {Kind::File, "/tmp/aux"}},
      {{{"QDEX_PRN", "|lp -o raw"}}, "PRN", {Kind::Command, "lp -o raw"}},
      {{{"QDEX_PRN", "/tmp/out.prn"}}, "PRN", {Kind::File, "/tmp/out.prn"}},
      {{{"QDEX_PRN", "/tmp/out.prn"}}, "LPT1", {Kind::File, "/dev/lp0"}},
      // Names outside the table come from the data file: files here only.
      {{}, "OUT", {Kind::File, "OUT"}},
      {{}, "|rm", {Kind::Invalid, "|rm"}},
      {{}, "../x", {Kind::Invalid, "../x"}},
      {{}, "a/b", {Kind::Invalid, "a/b"}},
      {{}, ".prof", {Kind::Invalid, ".prof"}},
      {{}, "", {Kind::Invalid, ""}},
  };
  for (const Case& c : cases) {
    // Also needed for cases with no settings, as it clears what the case before had set.
    With(c.Env);
    PrintDestination got = PrintDestinationOf(c.Name);
    EXPECT_EQ(got, c.Want) << c.Name << " -> " << static_cast<int>(got.Type) << " " << got.Text;
  }
}

}  // namespace
}  // namespace qdex::test
