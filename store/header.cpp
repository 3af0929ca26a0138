/*
 * Converts the data file's settings between the DataFileHeader struct and the fixed block of bytes
 * stored at the start of the file, and supplies the defaults. Encoding and decoding visit the same
 * fields at the same offsets through paired put and get helpers, so a change to one side needs its
 * mirror in the other. Nothing here touches the file itself.
 */
#include "store/header.h"

#include <algorithm>

#include "store/byte_order.h"

namespace qdex {
namespace {

using Block = std::span<const std::uint8_t, kHeaderSize>;

// The cast keeps the bit pattern: stored bytes FF FF read as 65535 and become -1.
std::int16_t GetInt16(Block in, std::size_t at) {
  return static_cast<std::int16_t>(GetLe16(&in[at]));
}

void PutInt16(HeaderBlock& out, std::size_t at, std::int16_t value) {
  PutLe16(&out[at], static_cast<std::uint16_t>(value));
}

// A string[N] field: length byte, then N character bytes, all kept.
template <std::size_t N>
void GetText(Block in, std::size_t at, FixedText<N>& text) {
  // A stored length above N is cut to N, so a damaged byte cannot make the text claim more
  // characters than it has.
  text.Length = std::min<std::uint8_t>(in[at], static_cast<std::uint8_t>(N));
  for (std::size_t i = 0; i < N; ++i) text.Chars[i] = static_cast<char>(in[at + 1 + i]);
}

template <std::size_t N>
void PutText(HeaderBlock& out, std::size_t at, const FixedText<N>& text) {
  // The length goes through View, which caps it at N, but all N characters are written, so bytes
  // behind the counted text survive decoding and encoding.
  out[at] = static_cast<std::uint8_t>(text.View().size());
  for (std::size_t i = 0; i < N; ++i) out[at + 1 + i] = static_cast<std::uint8_t>(text.Chars[i]);
}

// Distance in bytes from one slot to the next: dial code 2 starts 34 bytes after code 0. PutText
// writes N + 1 bytes, so a text capacity above 16 here, or 24 for printer codes, would run into
// the next slot.
constexpr std::size_t kDialCodeSize = 17;
constexpr std::size_t kPrinterCodeSize = 25;

}  // namespace

void SetHeaderDefaults(DataFileHeader& header) {
  // Clears whatever the caller's header held; fields not set below keep the struct's own initial
  // values.
  header = DataFileHeader{};
  header.CreatedDate = TodayPacked();
  header.LastPrintDate = PackedDate{};
  // The '\0' fill replaces Assign's default of spaces, and PutText writes those bytes to the block
  // too.
  header.ModemInit.Assign("ATX4 L3 S7=10 S11=55 S6=1", '\0');
  header.DialCommand.Assign("ATDT", '\0');
  for (auto& code : header.DialCodes) code.Assign({}, '\0');
  auto& codes = header.PrinterCodes;
  codes[PrinterInit].Assign("\x1B\x40", '\0');
  codes[PrinterReset].Assign("\x1B\x40", '\0');
  codes[BoldOn].Assign("\x1B\x47", '\0');
  codes[BoldOff].Assign("\x1B\x48", '\0');
  codes[ExpandedOn].Assign("\x0E", '\0');
  codes[ExpandedOff].Assign({}, '\0');
  codes[CondensedOn].Assign("\x0F", '\0');
  codes[EightLpiOn].Assign("\x1B\x30", '\0');
  header.PrintDevice.Assign("PRN", '\0');
  header.PrintOptions = PrintOptionSet{};
}

DataFileHeader DefaultHeader() {
  DataFileHeader header;
  SetHeaderDefaults(header);
  return header;
}

HeaderBlock EncodeHeader(const DataFileHeader& header) {
  namespace at = header_offset;
  // Zeroed first, so bytes that no field covers are written as zero, whatever the block once
  // decoded held there.
  HeaderBlock out{};
  PutInt16(out, at::Version, header.Version);
  // The signed detour loses nothing: 44751 becomes -20785 here and DecodeHeader's cast back gives
  // 44751 again.
  PutInt16(out, at::CreatedDate, static_cast<std::int16_t>(header.CreatedDate.Value));
  PutInt16(out, at::LastPrintDate, static_cast<std::int16_t>(header.LastPrintDate.Value));
  PutText(out, at::ModemInit, header.ModemInit);
  PutText(out, at::DialCommand, header.DialCommand);
  PutInt16(out, at::ComPort, header.ComPort);
  for (int k = 0; k < kDialCodeCount; ++k) {
    PutText(out, at::DialCodes + kDialCodeSize * k, header.DialCodes[k]);
  }
  PutInt16(out, at::RedialSeconds, header.RedialSeconds);
  PutInt16(out, at::UseBiosSerial, header.UseBiosSerial);
  PutInt16(out, at::SwapDisabled, header.SwapDisabled);
  // Slot k belongs to the enumerator with value k (PrinterInit and so on), so renumbering them
  // would change the meaning of codes in existing files.
  for (int k = 0; k < kPrinterCodeCount; ++k) {
    PutText(out, at::PrinterCodes + kPrinterCodeSize * k, header.PrinterCodes[k]);
  }
  PutText(out, at::PrintDevice, header.PrintDevice);
  const PrintOptionSet& o = header.PrintOptions;
  // The order of this list is the stored layout, two bytes each, and must match the list in
  // DecodeHeader; a swap would compile and silently exchange two settings.
  const std::int16_t words[] = {o.PrintFormat,        o.CardsPerPage, o.DividingLines,
                                o.EmptyCardTreatment, o.PagesPerForm, o.BlankLinesBetweenPages,
                                o.InitialLetterAtTop};
  for (std::size_t k = 0; k < std::size(words); ++k) {
    PutInt16(out, at::PrintOptions + 2 * k, words[k]);
  }
  // The reserved tail stays zero.
  return out;
}

// The fixed-size span makes the caller supply a full block. Numbers are taken as stored, without a
// range check; only text lengths are limited.
DataFileHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> in) {
  namespace at = header_offset;
  DataFileHeader header;
  header.Version = GetInt16(in, at::Version);
  header.CreatedDate.Value = static_cast<std::uint16_t>(GetInt16(in, at::CreatedDate));
  header.LastPrintDate.Value = static_cast<std::uint16_t>(GetInt16(in, at::LastPrintDate));
  GetText(in, at::ModemInit, header.ModemInit);
  GetText(in, at::DialCommand, header.DialCommand);
  header.ComPort = GetInt16(in, at::ComPort);
  for (int k = 0; k < kDialCodeCount; ++k) {
    GetText(in, at::DialCodes + kDialCodeSize * k, header.DialCodes[k]);
  }
  header.RedialSeconds = GetInt16(in, at::RedialSeconds);
  header.UseBiosSerial = GetInt16(in, at::UseBiosSerial);
  header.SwapDisabled = GetInt16(in, at::SwapDisabled);
  for (int k = 0; k < kPrinterCodeCount; ++k) {
    GetText(in, at::PrinterCodes + kPrinterCodeSize * k, header.PrinterCodes[k]);
  }
  GetText(in, at::PrintDevice, header.PrintDevice);
  PrintOptionSet& o = header.PrintOptions;
  // Pointers into header, so that the loop below fills its fields directly.
  std::int16_t* words[] = {&o.PrintFormat,        &o.CardsPerPage, &o.DividingLines,
                           &o.EmptyCardTreatment, &o.PagesPerForm, &o.BlankLinesBetweenPages,
                           &o.InitialLetterAtTop};
  for (std::size_t k = 0; k < std::size(words); ++k) {
    *words[k] = GetInt16(in, at::PrintOptions + 2 * k);
  }
  return header;
}

}  // namespace qdex
