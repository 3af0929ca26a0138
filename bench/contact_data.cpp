/*
 * Makes the fixed inputs of the contact benchmarks: a card store on disk and a vCard text, each of
 * kContactCards entries. A lambda that initialises a function-local static builds each one, so the
 * first caller pays for it and later callers share the result. The store lies under the scratch
 * directory, which is therefore made first. Fixed generator seeds repeat the same data in every
 * run.
 */
#include "bench/contact_data.h"
#include "bench/random_text.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "bench/scratch_directory.h"
#include "platform/files.h"
#include "store/card_ops.h"
#include "store/data_file.h"

namespace qdex::bench {
namespace {}  // namespace

CardRecord MakeContactCard(std::mt19937& rng) {
  CardRecord card = BlankCardRecord();
  // One draw in twenty appends two bytes above 0x7F, so those names are not plain ASCII.
  card.LastName = Letters(rng, 3, 12) + (rng() % 20 == 0 ? "\x81\x82" : "");
  card.FirstName = Letters(rng, 3, 9);
  card.Address1 = std::to_string(rng() % 999) + " " + Letters(rng, 4, 10) + " Street";
  card.City = Letters(rng, 4, 12);
  card.State = "NY";
  card.Zip = Digits(rng, 5);
  card.Phones[0].Number = "(212) 555-" + Digits(rng, 4);
  card.Phones[0].Label = "home";
  card.Phones[1].Number = "+1 917 " + Digits(rng, 3) + " " + Digits(rng, 4);
  card.Phones[1].Label = "cell";
  if (rng() % 2) {
    card.Phones[2].Number = "212-555-" + Digits(rng, 4);
    card.Phones[2].Label = "work, desk";
  }
  card.Notes[0] = Letters(rng, 10, 30) + ", " + Letters(rng, 3, 8);
  card.Notes[1] = "Met at the spring fair";
  // Days stop at 28, so the date exists in every month, February included.
  card.Date =
      MakePackedDate(1989, 1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
  return card;
}

namespace {

struct Scratch {
  std::filesystem::path Root;
  Scratch() { Root = MakeScratchDirectory("qdex-contacts-"); }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
};

}  // namespace

const std::filesystem::path& ScratchRoot() {
  static Scratch scratch;
  return scratch.Root;
}

const std::filesystem::path& ContactStoreDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = ScratchRoot() / "store";
    std::filesystem::create_directories(d);
    // The store is created by bare file names, so the pair lands in d only while d is the working
    // directory; the caller's directory is put back after the store is closed.
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(d);
    Store store(HostFileSystem());
    CreateStore(store, kDataFileName, kIndexFileName);
    std::mt19937 rng(16);
    for (int i = 0; i < kContactCards; ++i) {
      CardRecord card = MakeContactCard(rng);
      AddCard(store, card);
    }
    CloseStore(store);
    std::filesystem::current_path(previous);
    return d;
  }();
  return dir;
}

const std::string& AddressBookExport() {
  static const std::string text = [] {
    std::mt19937 rng(61);
    std::string t;
    for (int i = 0; i < kContactCards; ++i) {
      const std::string last = Letters(rng, 3, 12), first = Letters(rng, 3, 9);
      t += "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//macOS 14.0//EN\n";
      t += "N:" + last + ";" + first + ";;;\nFN:" + first + " " + last + "\n";
      t += "ORG:" + Letters(rng, 4, 10) + "\\, Inc.;\n";
      t += "EMAIL;type=INTERNET;type=HOME;type=pref:" + first + "@example.com\n";
      t += "item1.TEL;type=CELL;type=VOICE;type=pref:+1 (917) " + Digits(rng, 3) + "-" +
           Digits(rng, 4) + "\n";
      t += "item2.TEL:+1 212 555 " + Digits(rng, 4) + "\nitem2.X-ABLabel:_$!<Other>!$_\n";
      t += "TEL;type=WORK;type=VOICE:212-555-" + Digits(rng, 4) + "\n";
      t += "item3.ADR;type=HOME;type=pref:;;" + std::to_string(rng() % 999) + " " +
           Letters(rng, 4, 10) + " Street;" + Letters(rng, 4, 12) + ";NY;" + Digits(rng, 5) +
           ";United States\nitem3.X-ABADR:us\n";
      // A line break followed by a space is a vCard fold: a reader joins "winter o" and "f last"
      // into "winter of last".
      t += "NOTE:Met at the spring fair\\, talked about the garden and the long winter o\n"
           " f last year.\n";
      // 10 + rng() % 18 gives days 10 to 27, two digits without padding.
      t += "REV:2024-03-" + std::to_string(10 + rng() % 18) + "T10:15:30Z\nEND:VCARD\n";
    }
    return t;
  }();
  return text;
}

}  // namespace qdex::bench
