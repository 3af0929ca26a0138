// The usage texts of the four programs, shown by -h and --help and after an
// unknown option.
#include <string>
#include <string_view>

#include "platform/program_flags.h"

namespace qdex {
namespace {

// Descriptions start after 17 characters, the same column the programs' own option lines use, so a
// change of width here has to be made in those texts too.
constexpr std::string_view kFlagLines =
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

// Being a string_view, it cannot be added to a literal with +, which is why the callers below turn
// it into a std::string first.
constexpr std::string_view kFilesLine =
    "The cards are QDEX.DAT and QDEX.IDX in the current directory or along PATH;\n"
    "a new, empty pair is made in the current directory when there is none.\n"
    "A terminal of at least 80 x 25 is needed.\n";

// Puts the flag lines right after body, then an empty line, then tail. No line end is added after
// head or body, so each must bring its own, or the next text runs on in the same line; an empty
// body is fine. The result is a copy, so the arguments may be temporaries.
std::string Join(std::string_view head, std::string_view body, std::string_view tail) {
  std::string text(head);
  text += body;
  text += kFlagLines;
  text += '\n';
  text += tail;
  return text;
}

}  // namespace

// Names are compared exactly, case included: "QDEX" or "./qdex" misses all four branches and ends
// in the short text at the bottom.
std::string UsageText(std::string_view name) {
  if (name == "qdex") {
    return Join(
        "Usage: qdex [/2] [/B] [NAME]...\n"
        "       qdex --export vcard|csv | --find TEXT | --lookup NUMBER\n"
        "       qdex --export vcard-dir DIR\n"
        "The QUENDIREX card file: browse, find, add, edit and delete cards, and dial.\n\n",
        "  NAME           look up this name at start-up and offer its card for dialing\n"
        "  /2             dial through COM2 for this run\n"
        "  /B             use the BIOS screen path, and start qdxp with /b\n"
        "  --export vcard, --export csv\n"
        "                 write every card in name order to standard output\n"
        "  --export vcard-dir DIR\n"
        "                 keep DIR a vCard directory of the cards (one UID.vcf each;\n"
        "                 files of cards no longer here removed, other files kept)\n"
        "  --find TEXT    list the cards whose names, c/o line or notes hold TEXT\n"
        "  --lookup NUMBER\n"
        "                 list the cards with this telephone number (digits compared)\n"
        "                 These three need no terminal and change nothing; exit 0 when\n"
        "                 a card was found, 1 when none was, 2 for a wrong command line.\n",
        std::string(kFilesLine) + "Press F1 in the program for help; see qdex(1).\n");
  }
  if (name == "qdxp") {
    // The 2 given here for an unknown option is kUsageExitCode, written out by hand; the two must
    // be changed together.
    return Join(
        "Usage: qdxp [/b]\n"
        "Prints the QUENDIREX directory as a book, as cards or as labels.\n\n",
        "  /b             use the BIOS screen path\n",
        std::string(kFilesLine) +
            "The printer is the header's print device (QDEX_PRN and the like).\n"
            "Exit code: 0 after a run (ended with ESC at the menu); 1 when the print\n"
            "device cannot be opened, or no terminal; 2 for an unknown option; N after\n"
            "\"Runtime error N\". See qdxp(1).\n");
  }
  if (name == "qdmerge") {
    // The tail goes without kFilesLine, whose mention of PATH would not fit: the target pair is
    // the one in the current directory.
    return Join(
        "Usage: qdmerge NAME [OPTIONS]\n"
        "       qdmerge FILE.vcf|FILE.csv [OPTIONS]\n"
        "Adds the cards of NAME.DAT and NAME.IDX, or the contacts of a vCard or CSV\n"
        "file, to QDEX.DAT and QDEX.IDX in the current directory, asking about each\n"
        "duplicate name, then packs them.\n\n",
        "  NAME           the source pair without its extension (../old/CARDS)\n"
        "  FILE.vcf, FILE.csv\n"
        "                 contacts exported by a phone or a mail program; what did\n"
        "                 not fit a card is reported at the end\n"
        "  OPTIONS        i: skip every duplicate without asking;\n"
        "                 /d=M/D/YYYY: only cards stored (contacts revised) on or\n"
        "                 after that date, 1/1/1900 to 11/23/2081 (/d=3/15/2024;\n"
        "                 a shorter year counts from 1900: /d=3/15/89); /d=0/0/0\n"
        "                 takes every card; both in one word: id=3/15/89\n",
        "Run it in the directory that holds the target pair.\n"
        "Exit code: 0 after a merge; 1 when nothing was merged (the source cannot be\n"
        "opened, the date cannot be read, no terminal); 2 for an unknown option;\n"
        "N after \"Runtime error N\" (a damaged source). See qdmerge(1).\n");
  }
  if (name == "qdexinst") {
    // With no arguments of its own to list, body is empty and the flag lines follow the blank line
    // that ends head.
    return Join(
        "Usage: qdexinst\n"
        "Edits the QUENDIREX settings kept in QDEX.DAT: modem, serial port, redial\n"
        "time, dialing codes, printer codes, print format and memory swapping.\n\n",
        "", std::string(kFilesLine) + "See qdexinst(1).\n");
  }
  // For an unknown name such as "foo" this gives "Usage: foo" and the two flag lines, with no
  // blank line between. It still ends in a line end, as ProgramInfo asks of a usage text.
  std::string text = "Usage: ";
  text += name;
  text += '\n';
  text += kFlagLines;
  return text;
}

}  // namespace qdex
