#include "platform/device_names.h"

#include <array>
#include <cstdlib>

namespace qdex {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The value of QDEX_<NAME>, or empty when unset or empty.
std::string Override(const std::string& name) {
  const char* value = std::getenv(("QDEX_" + name).c_str());
  return value != nullptr ? std::string(value) : std::string();
}

PrintDestination FromSetting(const std::string& value) {
  if (!value.empty() && value.front() == '|') {
    return {PrintDestination::Kind::Command, value.substr(1)};
  }
  return {PrintDestination::Kind::File, value};
}

struct PrintDevice {
  const char* Name;
  const char* Default;  // null: the device of a serial port
  int SerialPort;
};

constexpr std::array<PrintDevice, 8> kPrintDevices = {{
    {"PRN", "/dev/lp0", 0},
    {"LPT1", "/dev/lp0", 0},
    {"LPT2", "/dev/lp1", 0},
    {"LPT3", "/dev/lp2", 0},
    {"COM1", nullptr, 1},
    {"AUX", nullptr, 1},
    {"COM2", nullptr, 2},
    {"NUL", "/dev/null", 0},
}};

}  // namespace

std::string SerialDevicePath(int port) {
  if (port < 1 || port > 4) return {};
  const std::string name = "COM" + std::to_string(port);
  std::string set = Override(name);
  if (!set.empty()) return set;
  return "/dev/ttyS" + std::to_string(port - 1);
}

PrintDestination PrintDestinationOf(std::string_view device_name) {
  const std::string name = Upper(device_name);
  for (const PrintDevice& device : kPrintDevices) {
    if (name != device.Name) continue;
    std::string set = Override(name);
    if (!set.empty()) return FromSetting(set);
    if (device.Default != nullptr) return {PrintDestination::Kind::File, device.Default};
    return {PrintDestination::Kind::File, SerialDevicePath(device.SerialPort)};
  }
  // A name from the data file that is no device: a file here, never a
  // path elsewhere and never a command.
  if (device_name.empty() || device_name.find('/') != std::string_view::npos ||
      device_name.front() == '|' || device_name.front() == '.') {
    return {PrintDestination::Kind::Invalid, std::string(device_name)};
  }
  return {PrintDestination::Kind::File, std::string(device_name)};
}

}  // namespace qdex
