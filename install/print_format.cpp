// The print device and options, stored for good: the print options
// dialogue that the print utility also runs, ending with the header written.
#include "install/install.h"
#include "install/install_internal.h"
#include "views/print_format_dialog.h"

namespace qdex {
namespace {

// The dialogue stores the device name with blanks behind it; the bytes
// behind the name's length go back to what they were, as every other
// setting leaves them.
void KeepBytesBehindDevice(FixedText<5>& device, const FixedText<5>& before) {
  const std::string name = device.Str();
  device = before;
  StoreText(device, name);
}

}  // namespace

void EditPrintFormat(Installer& inst) {
  DataFileHeader& header = inst.Settings;
  const FixedText<5> device_before = header.PrintDevice;
  PrintFormatClosing closing;
  closing.Line = kRecordedClosing;
  closing.StoreChanges = [&] {
    KeepBytesBehindDevice(header.PrintDevice, device_before);
    StoreHeader(inst);
  };
  if (!EditPrintOptions(inst.Con, header, closing)) {
    // Esc: what the earlier steps set stays in the image and reaches the
    // file with the next dialogue that writes the header.
    KeepBytesBehindDevice(header.PrintDevice, device_before);
  }
}

}  // namespace qdex
