// The layer check on small trees written for each case: every rule it
// keeps refuses a file that breaks it, and lets through what the layers
// allow.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

namespace qdex::test {
namespace {

namespace fs = std::filesystem;

// One file to write into the temporary tree of a case. Both members point at string literals from
// the tables below, so nothing is owned and copying a Planted copies two pointers.
struct Planted {
  // Relative to the root of the tree, with its folders. It must not start with a slash: joining an
  // absolute path to the root with fs::path would drop the root and write outside the temporary
  // directory.
  const char* Path;
  // The whole content of the file. Nothing compiles it, so an included header need not be planted:
  // BenchmarkOfAProgramAndTheContacts names contacts/csv.h, which is not in its tree, and is still
  // expected to pass.
  const char* Text;
};

// One row of the table: the files added to the base tree and the verdict expected for the whole
// tree. The rows are brace-initialised by position, so a new member in the middle would shift the
// values of every row.
struct LayerCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits.
  const char* Name;
  // Written after the base files. An empty list tests the base tree alone, and a path that the
  // base already has replaces that file instead of adding one.
  std::vector<Planted> Files;
  // Empty when the tree keeps the layers; else what the check must say.
  const char* Refusal;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayerCase. Without it, a failure would show the parameter as raw bytes instead of the name of
// the case.
void PrintTo(const LayerCase& c, std::ostream* out) { *out << c.Name; }

// What the check said, and whether it passed.
std::pair<bool, std::string> RunCheck(const std::string& root) {
  // The script comes from the source tree, while its argument is the planted tree, so the real
  // code is not what gets judged here. The quotes keep a path with spaces in one piece. Standard
  // error is joined to the output, so a refusal is found whichever stream it was written to, and a
  // stray shell error spoils the exact match expected of a passing tree.
  const std::string command =
      "sh '" + std::string(QDEX_SOURCE_DIR) + "/tools/check_layers.sh' '" + root + "' 2>&1";
  int status = 0;
  const std::string out = RunCommand(command, status);
  // The tests run from left to right: -1 is no wait status and must be ruled out first, and
  // WEXITSTATUS means something only after WIFEXITED. A shell ended by a signal therefore counts
  // as not passed, just like a non-zero exit code.
  return {status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0, out};
}

// Holds no state of its own; it only ties the test body to the LayerCase rows.
class CheckLayersTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(CheckLayersTest, PlantedFile) {
  const LayerCase& c = GetParam();
  // A new directory for each case, so a file planted by one row cannot change the verdict on the
  // next.
  TempDir dir;
  // Every folder of the layers holds a file that keeps them.
  const std::vector<Planted> base = {
      {"platform/files.h", "#include <string>\n"},
      {"console/console.h", "#include \"platform/files.h\"\n"},
      {"store/pack.h", "#include \"platform/files.h\"\n"},
      {"store/store_internal.h", "#include \"store/pack.h\"\n"},
      {"contacts/vcard.h", "#include \"store/pack.h\"\n#include \"platform/files.h\"\n"},
      {"views/card_view.h", "#include \"console/console.h\"\n#include \"store/pack.h\"\n"},
      {"runtime/program.h", "#include \"console/console.h\"\n#include \"store/pack.h\"\n"},
      {"browser/browser.h", "#include \"views/card_view.h\"\n#include \"runtime/program.h\"\n"},
      {"merge/merge.h", "#include \"views/card_view.h\"\n#include \"contacts/vcard.h\"\n"},
      {"apps/qdex/main.cpp", "#include \"browser/browser.h\"\n#include \"runtime/program.h\"\n"},
      {"tests/support/cards.h", "#include \"store/pack.h\"\n"},
      {"tests/console/console_fixture.h", "#include \"console/console.h\"\n"},
      {"store/CMakeLists.txt", "qdex_library(qdex_store qdex_platform)\n"},
  };
  // The case's files go after the base, and that order matters because the loop below lets the
  // last text for a path win. ProgramMainUsesTheTestKit plants apps/qdex/main.cpp again: 14
  // entries, but 13 files on disk, with the offending main.cpp in place of the good one.
  std::vector<Planted> files = base;
  files.insert(files.end(), c.Files.begin(), c.Files.end());
  for (const Planted& file : files) {
    const fs::path path = fs::path(dir.Path()) / file.Path;
    // Rows may bring folders that the base lacks, such as labels/ or bench/; an ofstream does not
    // make them and would fail without a word. A folder that is already there is no error.
    fs::create_directories(path.parent_path());
    // Opening truncates, which is what makes a later entry replace an earlier one. The temporary
    // stream is closed at the end of the statement, so the text is on disk before the check runs.
    std::ofstream(path) << file.Text;
  }

  const auto [passed, said] = RunCheck(dir.Path());
  // Refusal is read without a null test, so a row that expects a pass must give an empty string,
  // not nullptr.
  if (c.Refusal[0] == '\0') {
    EXPECT_TRUE(passed) << said;
    // Compared whole: a warning printed beside the success line fails the case too.
    EXPECT_EQ(said, "layers: every folder includes only the folders below it\n");
  } else {
    EXPECT_FALSE(passed) << said;
    // Needed besides the exit code, since a script that could not start would also count as not
    // passed. Looking for a part of the output leaves room for other text around the message. The
    // message names the planted file, so a refusal of some other file does not satisfy the row.
    EXPECT_NE(said.find(c.Refusal), std::string::npos) << said;
  }
}

// Rows that must be refused stand beside close neighbours that must pass, so a rule made too
// strict shows up as well as one made too loose. For example, browser/ and merge/ together are
// refused in one benchmark but accepted in tests/apps/, and store/store_internal.h is refused in
// tests/browser/ but accepted in tests/store/. The first row plants nothing: if it fails, the base
// tree itself breaks a rule, and the other passing rows will fail with it.
INSTANTIATE_TEST_SUITE_P(
    Rules, CheckLayersTest,
    ::testing::Values(
        LayerCase{"TreeThatKeepsTheLayers", {}, ""},
        LayerCase{"ConsoleUsesTheStore",
                  {{"console/screen.cpp", "#include \"store/pack.h\"\n"}},
                  "console/screen.cpp includes store/"},
        LayerCase{"StoreUsesTheConsole",
                  {{"store/pack.cpp", "#include \"console/console.h\"\n"}},
                  "store/pack.cpp includes console/"},
        LayerCase{"StoreUsesTheViews",
                  {{"store/pack.cpp", "#include \"views/card_view.h\"\n"}},
                  "store/pack.cpp includes views/"},
        LayerCase{"ViewsUseTheFrameBesideThem",
                  {{"views/pack_screen.cpp", "#include \"runtime/program.h\"\n"}},
                  "views/pack_screen.cpp includes runtime/"},
        LayerCase{"ProgramUsesAnother",
                  {{"browser/search.cpp", "#include \"merge/merge.h\"\n"}},
                  "browser/search.cpp includes merge/"},
        LayerCase{"StoreUsesTheContacts",
                  {{"store/pack.cpp", "#include \"contacts/vcard.h\"\n"}},
                  "store/pack.cpp includes contacts/"},
        LayerCase{"ContactsUseTheConsole",
                  {{"contacts/csv.cpp", "#include \"console/console.h\"\n"}},
                  "contacts/csv.cpp includes console/"},
        LayerCase{"ContactsUseTheViews",
                  {{"contacts/csv.cpp", "#include \"views/card_view.h\"\n"}},
                  "contacts/csv.cpp includes views/"},
        LayerCase{"ContactsUseAProgram",
                  {{"contacts/csv.cpp", "#include \"merge/merge.h\"\n"}},
                  "contacts/csv.cpp includes merge/"},
        LayerCase{"ViewsAndProgramsUseTheContacts",
                  {{"views/import_report.h", "#include \"contacts/vcard.h\"\n"},
                   {"browser/export.cpp", "#include \"contacts/vcard.h\"\n"}},
                  ""},
        LayerCase{"FolderUsesTheTestKit",
                  {{"platform/files.cpp", "#include \"tests/support/cards.h\"\n"}},
                  "platform/files.cpp includes tests/"},
        LayerCase{"RelativeInclude",
                  {{"store/pack.cpp", "#include \"../console/console.h\"\n"}},
                  "store/pack.cpp includes \"../console/console.h\""},
        LayerCase{"LibraryWithoutALevel",
                  {{"labels/CMakeLists.txt", "qdex_library(qdex_labels qdex_store)\n"}},
                  "labels/ builds a library but has no level"},
        LayerCase{"CursesInTheConsole",
                  {{"console/screen.cpp", "#include <curses.h>\n"}},
                  "console/screen.cpp includes <curses.h>"},
        LayerCase{"WideCursesInAProgram",
                  {{"browser/search.cpp", "#include <ncursesw/curses.h>\n"}},
                  "browser/search.cpp includes <ncursesw/curses.h>"},
        LayerCase{"TerminfoInTheConsolesTests",
                  {{"tests/console/keys_test.cpp", "#include <term.h>\n"}},
                  "tests/console/keys_test.cpp includes <term.h>"},
        LayerCase{"CursesInThePlatformAndItsTests",
                  {{"platform/terminal.cpp", "#include <curses.h>\n#include <term.h>\n"},
                   {"tests/platform/keys_test.cpp", "#include <curses.h>\n"}},
                  ""},
        LayerCase{"StoreTestUsesTheViews",
                  {{"tests/store/pack_test.cpp", "#include \"views/card_view.h\"\n"}},
                  "tests/store/pack_test.cpp includes views/"},
        LayerCase{"StoreTestUsesTheConsole",
                  {{"tests/store/pack_test.cpp", "#include \"console/console.h\"\n"}},
                  "tests/store/pack_test.cpp includes console/"},
        LayerCase{"ConsoleTestUsesTheStoresFixture",
                  {{"tests/store/store_fixture.h", "#include \"store/pack.h\"\n"},
                   {"tests/console/screen_test.cpp", "#include \"tests/store/store_fixture.h\"\n"}},
                  "tests/console/screen_test.cpp includes tests/store/"},
        LayerCase{"ViewTestUsesTheFolderTheKitAndAFixtureBelow",
                  {{"tests/views/card_view_test.cpp",
                    "#include \"views/card_view.h\"\n#include \"store/pack.h\"\n"
                    "#include \"tests/console/console_fixture.h\"\n"
                    "#include \"tests/support/cards.h\"\n"}},
                  ""},
        LayerCase{"StoreTestUsesTheContacts",
                  {{"tests/store/pack_test.cpp", "#include \"contacts/vcard.h\"\n"}},
                  "tests/store/pack_test.cpp includes contacts/"},
        LayerCase{
            "StoreTestUsesTheContactsFixture",
            {{"tests/contacts/contact_fixtures.h", "#include \"contacts/vcard.h\"\n"},
             {"tests/store/pack_test.cpp", "#include \"tests/contacts/contact_fixtures.h\"\n"}},
            "tests/store/pack_test.cpp includes tests/contacts/"},
        LayerCase{
            "ContactTestUsesTheConsolesFixture",
            {{"tests/contacts/vcard_test.cpp", "#include \"tests/console/console_fixture.h\"\n"}},
            "tests/contacts/vcard_test.cpp includes tests/console/"},
        LayerCase{"ContactTestUsesTheViews",
                  {{"tests/contacts/vcard_test.cpp", "#include \"views/card_view.h\"\n"}},
                  "tests/contacts/vcard_test.cpp includes views/"},
        LayerCase{"ContactTestUsesTheFolderTheStoreAFixtureAndTheKit",
                  {{"tests/store/store_fixture.h", "#include \"store/pack.h\"\n"},
                   {"tests/contacts/contact_fixtures.h", "#include \"contacts/vcard.h\"\n"},
                   {"tests/contacts/vcard_test.cpp",
                    "#include \"contacts/vcard.h\"\n#include \"store/pack.h\"\n"
                    "#include \"platform/files.h\"\n"
                    "#include \"tests/contacts/contact_fixtures.h\"\n"
                    "#include \"tests/store/store_fixture.h\"\n"
                    "#include \"tests/support/cards.h\"\n"}},
                  ""},
        LayerCase{"TestFolderOfNoFolder",
                  {{"tests/nothing/thing_test.cpp", "#include \"store/pack.h\"\n"}},
                  "tests/nothing/thing_test.cpp is in tests/nothing/"},
        LayerCase{"TestKitUsesAProgram",
                  {{"tests/support/browsing.h", "#include \"browser/browser.h\"\n"}},
                  "tests/support/browsing.h includes browser/"},
        LayerCase{"WholeProgramTestsUseTwoPrograms",
                  {{"tests/apps/dial_test.cpp",
                    "#include \"browser/browser.h\"\n#include \"merge/merge.h\"\n"}},
                  ""},
        LayerCase{
            "BenchmarkOfTwoPrograms",
            {{"bench/contacts_bench.cpp",
              "#include \"browser/browser.h\"\n#include \"merge/merge.h\"\n"}},
            "bench/contacts_bench.cpp includes browser/ and merge/, two folders of one level"},
        LayerCase{"BenchmarkOfTheStoreUsesTheConsole",
                  {{"bench/pack_bench.cpp",
                    "#include \"store/pack.h\"\n#include \"console/console.h\"\n"}},
                  "bench/pack_bench.cpp includes store/ and console/, which store/ may not use"},
        LayerCase{"BenchmarkOfAProgramWithItsKit",
                  {{"bench/data.h", "#include \"store/pack.h\"\n"},
                   {"bench/search_bench.cpp",
                    "#include \"browser/browser.h\"\n#include \"store/pack.h\"\n"
                    "#include \"bench/data.h\"\n#include \"tests/support/cards.h\"\n"}},
                  ""},
        LayerCase{
            "FuzzTargetOfTheContactsUsesTheConsole",
            {{"fuzz/vcard_fuzz.cpp",
              "#include \"contacts/vcard.h\"\n#include \"console/console.h\"\n"}},
            "fuzz/vcard_fuzz.cpp includes contacts/ and console/, which contacts/ may not use"},
        LayerCase{"BenchmarkOfAProgramAndTheContacts",
                  {{"bench/contacts_bench.cpp",
                    "#include \"merge/merge.h\"\n#include \"contacts/csv.h\"\n"}},
                  ""},
        LayerCase{"FuzzTargetUsesAFoldersTests",
                  {{"fuzz/store_fuzz.cpp", "#include \"tests/console/console_fixture.h\"\n"}},
                  "fuzz/store_fuzz.cpp includes tests/"},
        LayerCase{"FuzzTargetWithItsKit",
                  {{"fuzz/memory_file_system.h", "#include \"platform/files.h\"\n"},
                   {"fuzz/store_fuzz.cpp",
                    "#include \"fuzz/memory_file_system.h\"\n#include \"store/pack.h\"\n"}},
                  ""},
        LayerCase{"StoresStateOutsideTheStore",
                  {{"browser/search.cpp", "#include \"store/store_internal.h\"\n"}},
                  "browser/search.cpp includes store/store_internal.h"},
        LayerCase{"StoresStateInAnotherFoldersTests",
                  {{"tests/browser/search_test.cpp", "#include \"store/store_internal.h\"\n"}},
                  "tests/browser/search_test.cpp includes store/store_internal.h"},
        LayerCase{"StoresStateInTheStoresTests",
                  {{"tests/store/pack_test.cpp", "#include \"store/store_internal.h\"\n"}},
                  ""},
        LayerCase{"ProgramMainUsesTheTestKit",
                  {{"apps/qdex/main.cpp", "#include \"tests/support/cards.h\"\n"}},
                  "apps/qdex/main.cpp includes tests/"}),
    [](const ::testing::TestParamInfo<LayerCase>& planted) {
      // Gives names such as Rules/CheckLayersTest.PlantedFile/ConsoleUsesTheStore in place of a
      // running number, so a test filter for one rule still works after rows are added or moved.
      return std::string(planted.param.Name);
    });

}  // namespace
}  // namespace qdex::test
