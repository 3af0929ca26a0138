// The 1024-byte header block at the start of QDEX.DAT: format version,
// dates and every setting of the system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "store/card_record.h"
#include "store/fixed_text.h"

namespace qdex {

inline constexpr std::size_t kHeaderSize = 1024;
using HeaderBlock = std::array<std::uint8_t, kHeaderSize>;

inline constexpr int kDialCodeCount = 26;
// Entry k belongs to the lower-case letter 'a' + k.
using DialCodeTable = std::array<FixedText<16>, kDialCodeCount>;

// The eight printer control strings, in header order.
enum PrinterCode {
  PrinterInit,
  PrinterReset,
  BoldOn,
  BoldOff,
  ExpandedOn,
  ExpandedOff,
  CondensedOn,
  EightLpiOn,
  kPrinterCodeCount
};
using PrinterCodeTable = std::array<FixedText<24>, kPrinterCodeCount>;

struct PrintOptionSet {
  std::int16_t PrintFormat = 1;
  std::int16_t CardsPerPage = 3;
  std::int16_t DividingLines = 1;
  std::int16_t EmptyCardTreatment = 1;
  std::int16_t PagesPerForm = 2;
  std::int16_t BlankLinesBetweenPages = 0;
  std::int16_t InitialLetterAtTop = 1;
};

inline constexpr std::int16_t kCurrentVersion = 0x0201;
inline constexpr std::int16_t kVersionBit = 0x0200;
inline constexpr std::int16_t kDialingDisabled = -1;

struct DataFileHeader {
  std::int16_t Version = kCurrentVersion;
  PackedDate CreatedDate;
  PackedDate LastPrintDate;
  FixedText<40> ModemInit;
  FixedText<8> DialCommand;
  std::int16_t ComPort = kDialingDisabled;
  DialCodeTable DialCodes;
  std::int16_t RedialSeconds = 15;
  std::int16_t UseBiosSerial = 0;
  std::int16_t SwapDisabled = 0;
  PrinterCodeTable PrinterCodes;
  FixedText<5> PrintDevice;
  PrintOptionSet PrintOptions;
};

// Field offsets in the block.
namespace header_offset {
inline constexpr std::size_t Version = 0x000;
inline constexpr std::size_t CreatedDate = 0x002;
inline constexpr std::size_t LastPrintDate = 0x004;
inline constexpr std::size_t ModemInit = 0x006;
inline constexpr std::size_t DialCommand = 0x02F;
inline constexpr std::size_t ComPort = 0x038;
inline constexpr std::size_t DialCodes = 0x03A;
inline constexpr std::size_t RedialSeconds = 0x1F4;
inline constexpr std::size_t UseBiosSerial = 0x1F6;
inline constexpr std::size_t SwapDisabled = 0x1F8;
inline constexpr std::size_t PrinterCodes = 0x1FA;
inline constexpr std::size_t PrintDevice = 0x2C2;
inline constexpr std::size_t PrintOptions = 0x2C8;
inline constexpr std::size_t Reserved2 = 0x2D6;
}  // namespace header_offset

// The defaults of a new data file; CreatedDate is today.
void SetHeaderDefaults(DataFileHeader& header);
DataFileHeader DefaultHeader();

// Field by field at the offsets above. Bytes behind each string's length are
// kept as they stand, so an unchanged header encodes to the block it came
// from; the reserved tail is written as zeros.
HeaderBlock EncodeHeader(const DataFileHeader& header);
DataFileHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> block);

}  // namespace qdex
