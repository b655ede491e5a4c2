/*
 * Tests TCodeExaminer end to end against real files in a scratch folder. Each test writes bytes to
 * disk and opens them through the fixture's Open helper. It then drives edits such as adding the
 * client unit, inserting debug calls or replacing code marks, and checks both the examiner's lists
 * and the bytes left on disk. Saving is checked for byte-exact round trips, kept line ends, a kept
 * first backup, failures that leave the old unit whole, and links and permissions that survive the
 * write. The last tests check that listed line numbers and later scans still match the text after
 * an edit inserts lines.
 */
#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "ScratchFolder.h"
#include "UnitFile.h"
#include "WriteProtection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <filesystem>
#include <sys/resource.h>

namespace {

using Lines = std::vector<std::string>;

// UnitA uses CRLF line ends, so tests can check that saved and generated lines keep them. It has a
// uses clause and one procedure whose header is its fifth line.
const std::string UnitA = JoinLines({"unit A;", "interface", "uses SysUtils;", "implementation",
                                     "procedure Foo;", "begin", "end;", "end."},
                                    "\r\n");
// UnitB has no uses clause, one function and no procedures, so switching to it must empty the
// procedure list and fill the function list.
const std::string UnitB = JoinLines({"unit B;", "interface", "implementation", "function Bar: Integer;", "begin",
                                     "  Result := 1;", "end;", "end."});

class CodeExaminerFiles : public testing::Test {
protected:
    // Folder.Path(name) names a file inside the test's folder, and Folder.Path() names the folder
    // itself.
    ScratchFolder Folder;
    // The clock is held for the whole test, so generated calls carry predictable UniqueStr numbers
    // starting at 1000, as the expected lines below show.
    FakeClock Clock;

    // Opens the named file and returns the examiner. OpenChosenFile can throw, for example
    // EFOpenError for a project without units, and the examiner is then freed by the unique_ptr
    // before it reaches the caller.
    std::unique_ptr<TCodeExaminer> Open(const std::string& name)
    {
        auto examiner = std::make_unique<TCodeExaminer>(Folder.Path(name));
        examiner->Pause = {};
        examiner->OpenChosenFile();
        return examiner;
    }
};

// A lone .pas file is its own one-entry unit list, is loaded at once, and is scanned on open.
TEST_F(CodeExaminerFiles, AUnitIsListedAloneLoadedAndScanned)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("A.pas");
    EXPECT_EQ(examiner->Units(), (Lines{Folder.Path("A.pas")}));
    EXPECT_TRUE(examiner->UnitLoaded());
    EXPECT_EQ(examiner->UnitName(), "A");
    EXPECT_EQ(examiner->UnitFileName(), Folder.Path("A.pas"));
    ASSERT_EQ(examiner->List(TExaminerList::Procedures).size(), 1u);
    // SubItems[0] holds the routine header and SubItems[1] its 1-based line number: "procedure
    // Foo;" is the fifth line of UnitA.
    EXPECT_EQ(examiner->List(TExaminerList::Procedures)[0].SubItems, (Lines{"procedure Foo;", "5"}));
}

// Paths in the project's uses clause are resolved from the project's folder, including a
// backslashed '..\lib\A.pas', and the first listed unit is loaded on open.
TEST_F(CodeExaminerFiles, AProjectListsItsUnitsAndLoadsTheFirstFromItsOwnFolder)
{
    std::filesystem::create_directories(Folder.Path("proj"));
    std::filesystem::create_directories(Folder.Path("lib"));
    WriteBytes(Folder.Path("proj/P.DPR"), JoinLines({"program P;", "uses", "  A in '..\\lib\\A.pas',",
                                                     "  B in 'B.pas';", "begin", "end."}));
    WriteBytes(Folder.Path("lib/A.pas"), UnitA);
    WriteBytes(Folder.Path("proj/B.pas"), UnitB);

    auto examiner = Open("proj/P.DPR");
    EXPECT_EQ(examiner->Units(), (Lines{Folder.Path("lib/A.pas"), Folder.Path("proj/B.pas")}));
    EXPECT_EQ(examiner->UnitName(), "A");

    // Switching saves a changed A (with its backup) and loads B.
    examiner->AddClientUnitToUses();
    // The save of the changed A happens inside SelectUnit, before B is loaded.
    examiner->SelectUnit(1);
    EXPECT_EQ(examiner->UnitName(), "B");
    EXPECT_EQ(examiner->UnitFileName(), Folder.Path("proj/B.pas"));
    EXPECT_EQ(examiner->List(TExaminerList::Functions).size(), 1u);
    EXPECT_TRUE(examiner->List(TExaminerList::Procedures).empty());
    // The backup lies beside the unit it was made for, in lib, not beside the project, and holds
    // A's bytes from before the edit.
    EXPECT_EQ(ReadBytes(Folder.Path("lib/A.BAK")), UnitA);
    EXPECT_NE(ReadBytes(Folder.Path("lib/A.pas")).find("ZorvLink"), std::string::npos);

    // An unchanged B is left alone: no write, no backup.
    examiner->SelectUnit(0);
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("proj/B.BAK")));
    EXPECT_EQ(ReadBytes(Folder.Path("proj/B.pas")), UnitB);
}

// Selecting a unit whose file is absent throws, yet the text and lists of A stay loaded. UnitName
// already reports the requested path, as checked below.
TEST_F(CodeExaminerFiles, AMissingUnitIsReportedWhenSelectedAndTheLoadedUnitStays)
{
    WriteBytes(Folder.Path("P.dpr"), JoinLines({"uses", "  A in 'A.pas',", "  Gone in 'gone.pas';", "begin"}));
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("P.dpr");
    try {
        examiner->SelectUnit(1);
        FAIL() << "no error for a missing unit";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "Cannot open file " + Folder.Path("gone.pas") + ": the file does not exist");
    }
    EXPECT_TRUE(examiner->UnitLoaded());
    EXPECT_EQ(examiner->UnitFileName(), Folder.Path("A.pas"));
    EXPECT_EQ(examiner->UnitName(), Folder.Path("gone.pas"));
    EXPECT_EQ(examiner->List(TExaminerList::Procedures).size(), 1u);
    // The failed open does not create the missing file.
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("gone.pas")));
}

// Forms carries no "in 'path'", so the project lists no units and opening throws. This holds both
// through Open and for a directly built examiner, which then stays unloaded, so SaveUnit has
// nothing to write and makes no backup.
TEST_F(CodeExaminerFiles, AProjectWithoutUnitsFailsToLoadAndSavesNothing)
{
    WriteBytes(Folder.Path("P.dpr"), JoinLines({"program P;", "uses Forms;", "begin", "end."}));
    EXPECT_THROW(Open("P.dpr"), EFOpenError);
    TCodeExaminer examiner(Folder.Path("P.dpr"));
    EXPECT_THROW(examiner.OpenChosenFile(), EFOpenError);
    EXPECT_FALSE(examiner.UnitLoaded());
    examiner.SaveUnit();
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("P.BAK")));
}

// An .inc file is neither a unit nor a project: it gives an empty unit list and no loaded unit,
// and saving leaves the folder holding only that one file.
TEST_F(CodeExaminerFiles, AnotherKindOfFileLoadsNothingAndSavingWritesNothing)
{
    WriteBytes(Folder.Path("Unit1.inc"), UnitA);
    auto examiner = Open("Unit1.inc");
    EXPECT_TRUE(examiner->Units().empty());
    EXPECT_FALSE(examiner->UnitLoaded());
    examiner->SaveUnit();
    int files = 0;
    // Counting every directory entry catches any backup or temporary file the save might have
    // left.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Path())) ++files;
    EXPECT_EQ(files, 1);
}

// The unit name is taken from the file name before its dot. With no dot it is empty, and so is the
// Caption of the procedure entry.
TEST_F(CodeExaminerFiles, AFileNameWithoutADotGivesAnEmptyUnitName)
{
    WriteBytes(Folder.Path("P.dpr"), JoinLines({"uses", "  A in 'noext';", "begin"}));
    WriteBytes(Folder.Path("noext"), UnitA);
    auto examiner = Open("P.dpr");
    EXPECT_EQ(examiner->UnitName(), "");
    EXPECT_EQ(examiner->List(TExaminerList::Procedures)[0].Caption, "");
}

// Saving unchanged text reproduces the file exactly for CRLF, bare CR, and mixed LF/CRLF endings
// with trailing empty lines.
TEST_F(CodeExaminerFiles, AnUnchangedUnitIsWrittenBackByteForByte)
{
    const std::string units[] = {UnitA, UnitB, "unit C;\rinterface\rimplementation\rend.", "unit D;\ninterface\r\n\n"};
    for (const std::string& bytes : units) {
        WriteBytes(Folder.Path("U.pas"), bytes);
        auto examiner = Open("U.pas");
        examiner->SaveUnit();
        EXPECT_EQ(ReadBytes(Folder.Path("U.pas")), bytes);
        // Any backup is removed so that each round starts alike; std::filesystem::remove returns
        // false rather than throwing when the file is absent.
        std::filesystem::remove(Folder.Path("U.BAK"));
    }
}

// A debug call added to a CRLF unit gets CRLF too: the first LF must follow a CR, and no LF
// anywhere may stand without one.
TEST_F(CodeExaminerFiles, GeneratedLinesTakeTheUnitsLineEnds)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("A.pas");
    examiner->List(TExaminerList::Procedures)[0].Selected = true;
    examiner->AddDebugCode(TExaminerList::Procedures);
    examiner->SaveUnit();
    std::string saved = ReadBytes(Folder.Path("A.pas"));
    EXPECT_EQ(saved.find("\n"), saved.find("\r\n") + 1);
    size_t bare = 0;
    // Counts LF bytes not preceded by CR, and an LF at offset 0 counts as bare.
    for (size_t i = 0; i < saved.size(); ++i) bare += saved[i] == '\n' && (i == 0 || saved[i - 1] != '\r');
    EXPECT_EQ(bare, 0u);
    EXPECT_EQ(ReadBytes(Folder.Path("A.BAK")), UnitA);
}

// After two edited saves the backup still holds the original UnitA, not the text of the first
// save.
TEST_F(CodeExaminerFiles, TheFirstBackupIsKept)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("A.pas");
    examiner->List(TExaminerList::Procedures)[0].Selected = true;
    examiner->AddDebugCode(TExaminerList::Procedures);
    examiner->SaveUnit();
    std::string first = ReadBytes(Folder.Path("A.pas"));
    // The selection has to be set again because AddDebugCode clears it after inserting.
    examiner->List(TExaminerList::Procedures)[0].Selected = true;
    examiner->AddDebugCode(TExaminerList::Procedures);
    examiner->SaveUnit();
    EXPECT_EQ(ReadBytes(Folder.Path("A.BAK")), UnitA);
    EXPECT_NE(ReadBytes(Folder.Path("A.pas")), first);
}

// Bytes after a NUL in the file survive an edit and save: the 21-byte tail of NUL, comment and
// CRLF still ends the saved file.
TEST_F(CodeExaminerFiles, AUnitCutAtAZeroByteKeepsEverythingAfterIt)
{
    // The explicit length 21 is needed because the literal begins with NUL, and constructing from
    // the pointer alone would stop there.
    std::string bytes = UnitA + std::string("\0{ trailing bytes }\r\n", 21);
    WriteBytes(Folder.Path("A.pas"), bytes);
    auto examiner = Open("A.pas");
    examiner->List(TExaminerList::Procedures)[0].Selected = true;
    examiner->AddDebugCode(TExaminerList::Procedures);
    examiner->SaveUnit();
    std::string saved = ReadBytes(Folder.Path("A.pas"));
    EXPECT_GT(saved.size(), bytes.size());
    EXPECT_EQ(saved.substr(saved.size() - 21), bytes.substr(bytes.size() - 21));
}

// With the folder write-protected no backup can be created, so SaveUnit throws EFCreateError
// naming the backup path and leaves the unit's bytes as they were.
TEST_F(CodeExaminerFiles, WithoutAPossibleBackupTheUnitIsNotWritten)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("A.pas");
    examiner->AddClientUnitToUses();
    WriteProtection protect(Folder.Path());
    // Stops the test if the protection did not take effect, since the checks below would then
    // prove nothing.
    ASSERT_TRUE(protect.Applied());
    try {
        examiner->SaveUnit();
        FAIL() << "saved without a backup";
    } catch (const EFCreateError& error) {
        EXPECT_NE(error.Message().find("no backup could be made as " + Folder.Path("A.BAK")), std::string::npos)
            << error.Message();
    }
    EXPECT_EQ(ReadBytes(Folder.Path("A.pas")), UnitA);
}

// Calls SaveUnitFile directly on an enlarged copy of the text and lets the file-size limit cut the
// write short. The save must throw, leave the unit and the older backup as they were, and leave no
// extra file.
TEST_F(CodeExaminerFiles, AWriteThatFailsMidwayLeavesTheOldUnitWhole)
{
    std::string big(200000, 'x');
    WriteBytes(Folder.Path("A.pas"), UnitA);
    WriteBytes(Folder.Path("A.BAK"), "older backup");
    auto examiner = Open("A.pas");
    // A local copy, so the 200000 inserted bytes do not touch the examiner's own text.
    TWorkingText text = examiner->Text();
    text.Insert(0, big);

    // The file size limit stops the write after 64 KiB.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process; the old handler is restored afterwards.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit is lowered, to 65536 bytes, so the unchanged hard limit lets it be
    // raised back below.
    limited.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &limited);
    EXPECT_THROW(SaveUnitFile(Folder.Path("A.pas"), text), EFCreateError);
    // The limit is restored before the reads below and before any later test runs.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadBytes(Folder.Path("A.pas")), UnitA);
    EXPECT_EQ(ReadBytes(Folder.Path("A.BAK")), "older backup");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder.Path())) ++files;
    EXPECT_EQ(files, 2);   // no temporary file left behind
}

// A read-only unit file is refused with EFCreateError even though its folder stays writable, and
// its bytes are unchanged.
TEST_F(CodeExaminerFiles, AReadOnlyUnitIsRefusedAsAWriteWouldBe)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("A.pas");
    examiner->AddClientUnitToUses();
    WriteProtection protect(Folder.Path("A.pas"));
    ASSERT_TRUE(protect.Applied());
    EXPECT_THROW(examiner->SaveUnit(), EFCreateError);
    EXPECT_EQ(ReadBytes(Folder.Path("A.pas")), UnitA);
}

// After a save the unit keeps its 0640 mode bits.
TEST_F(CodeExaminerFiles, TheReplacedUnitKeepsItsPermissions)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    std::filesystem::permissions(Folder.Path("A.pas"), std::filesystem::perms(0640));
    auto examiner = Open("A.pas");
    examiner->AddClientUnitToUses();
    examiner->SaveUnit();
    EXPECT_EQ(std::filesystem::status(Folder.Path("A.pas")).permissions(), std::filesystem::perms(0640));
}

// Saving through a symbolic link writes the target and keeps the link. The backup is named from
// the link's path, so it lands in the top folder, not in real.
TEST_F(CodeExaminerFiles, ALinkedUnitStaysALinkAndItsTargetIsWritten)
{
    std::filesystem::create_directories(Folder.Path("real"));
    WriteBytes(Folder.Path("real/A.pas"), UnitA);
    std::filesystem::create_symlink(Folder.Path("real/A.pas"), Folder.Path("A.pas"));
    auto examiner = Open("A.pas");
    examiner->AddClientUnitToUses();
    examiner->SaveUnit();
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.Path("A.pas")));
    EXPECT_NE(ReadBytes(Folder.Path("real/A.pas")).find("ZorvLink"), std::string::npos);
    EXPECT_EQ(ReadBytes(Folder.Path("A.BAK")), UnitA);
}

// With two hard links, both names show the new text and the link count stays 2, so the file was
// written in place rather than replaced by a new one.
TEST_F(CodeExaminerFiles, AUnitWithSeveralHardLinksIsWrittenInPlaceForEveryName)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    std::filesystem::create_hard_link(Folder.Path("A.pas"), Folder.Path("Same.pas"));
    auto examiner = Open("A.pas");
    examiner->AddClientUnitToUses();
    examiner->SaveUnit();
    std::string saved = ReadBytes(Folder.Path("A.pas"));
    EXPECT_NE(saved.find("ZorvLink"), std::string::npos);
    EXPECT_EQ(ReadBytes(Folder.Path("Same.pas")), saved);
    EXPECT_EQ(std::filesystem::hard_link_count(Folder.Path("A.pas")), 2u);
    EXPECT_EQ(ReadBytes(Folder.Path("A.BAK")), UnitA);
}

TEST(BackupFileName, ReplacesOnlyAThreeLetterSuffixAndStaysBesideTheUnit)
{
    EXPECT_EQ(BackupFileName("/p/Unit1.pas"), "/p/Unit1.BAK");
    EXPECT_EQ(BackupFileName("/p/a.b.PAS"), "/p/a.b.BAK");
    EXPECT_EQ(BackupFileName("/p/U1"), "/p/U1.BAK");
    EXPECT_EQ(BackupFileName("/p/abc"), "/p/abc.BAK");
    EXPECT_EQ(BackupFileName("/p/x.pp"), "/p/x.pp.BAK");
    EXPECT_EQ(BackupFileName("/p.dir/U"), "/p.dir/U.BAK");
}

// Replacing a selected code mark turns it into an AddDebug call with its T, M and G parts, and
// adds the four-line constant block above implementation. The existing uses line only grows, so
// every listed number below the block moves by exactly four.
TEST_F(CodeExaminerFiles, ReplacingCodeMarksMovesListedNumbersByTheConstantBlock)
{
    WriteBytes(Folder.Path("M.pas"), JoinLines({"unit M;", "interface", "uses SysUtils;", "implementation",
                                                "procedure Foo;", "begin", "  {T=WARN M='w';G='g'}", "end;", "end."}));
    auto examiner = Open("M.pas");
    ASSERT_EQ(examiner->List(TExaminerList::CodeMarks).size(), 1u);
    examiner->List(TExaminerList::CodeMarks)[0].Selected = true;
    examiner->ReplaceCodeMarks([](const AnsiString&) { return false; });
    EXPECT_EQ(examiner->Text().Line(10), "  ZorvLink.AddDebug(nil, 'w', ZorvLink.mtWarning, 'g','UniqueStr_1000',UnitFileName, '');");
    EXPECT_EQ(examiner->List(TExaminerList::CodeMarks)[0].SubItems[1], "11");
    // Unlike AddDebugCode, replacing the marks leaves the entry selected.
    EXPECT_TRUE(examiner->List(TExaminerList::CodeMarks)[0].Selected);
    // Foo's header moves from 5 to 9, and index 8 of the text confirms it.
    EXPECT_EQ(examiner->List(TExaminerList::Procedures)[0].SubItems[1], "9");
    EXPECT_EQ(examiner->Text().Line(8), "procedure Foo;");
}

// After AddDebugCode the lists are rebuilt from the new text. The entry is deselected, its
// StateIndex is 0, and its number is 9: 5 plus the four constant lines.
TEST_F(CodeExaminerFiles, AddingDebugCodeRescansSoTheStateImageShowsTheCall)
{
    WriteBytes(Folder.Path("A.pas"), UnitA);
    auto examiner = Open("A.pas");
    examiner->List(TExaminerList::Procedures)[0].Selected = true;
    examiner->AddDebugCode(TExaminerList::Procedures);
    const TListEntries& procedures = examiner->List(TExaminerList::Procedures);
    ASSERT_EQ(procedures.size(), 1u);
    EXPECT_EQ(procedures[0].StateIndex, 0);
    EXPECT_FALSE(procedures[0].Selected);
    EXPECT_EQ(procedures[0].SubItems[1], "9");
    // The Fors list takes no debug code, and asking for it throws EInvalidOperation.
    EXPECT_THROW(examiner->AddDebugCode(TExaminerList::Fors), EInvalidOperation);
}

// Every listed line, the search hits above the constant block and below it included, is named by
// its entry's number after the block went in, as the line finder shows it.
TEST_F(CodeExaminerFiles, AfterTheConstantBlockEveryListedNumberStillNamesItsLine)
{
    // Hit is called inside for, while, repeat, try and except, so several lists get entries on
    // both sides of the constant block, and a code mark sits below them all.
    WriteBytes(Folder.Path("M.pas"), JoinLines({"unit M;", "interface", "procedure Hit;", "implementation",
                                                "procedure Hit;", "var i: Integer;", "begin",
                                                "  for i := 1 to 2 do Hit;", "  while False do Hit;",
                                                "  repeat Hit; until True;", "  try Hit; except", "    Hit;",
                                                "  end;", "  {T=WARN M='w';G='g'}", "end;", "end."}));
    auto examiner = Open("M.pas");
    examiner->ScanCustom("Hit;");
    ASSERT_EQ(examiner->List(TExaminerList::Custom).size(), 7u);
    // For every list, maps each entry's number, read from the column LineColumn gives, to the text
    // line it names; one is subtracted because Line is 0-based.
    auto listedLines = [&] {
        std::vector<Lines> all;
        for (int i = 0; i < ExaminerListCount; ++i) {
            Lines named;
            for (const TListEntry& entry : examiner->List(TExaminerList(i)))
                named.push_back(examiner->Text().Line(StrToInt(entry.SubItems[size_t(LineColumn(TExaminerList(i)))]) - 1));
            all.push_back(named);
        }
        return all;
    };
    std::vector<Lines> before = listedLines();
    examiner->List(TExaminerList::CodeMarks)[0].Selected = true;
    examiner->ReplaceCodeMarks([](const AnsiString&) { return false; });
    // 16 original lines plus one new "uses ZorvLink;" line plus four constant lines make 21.
    ASSERT_EQ(examiner->Text().Count(), 21);   // the uses line and the constant block
    std::vector<Lines> after = listedLines();
    for (int i = 0; i < ExaminerListCount; ++i) {
        if (TExaminerList(i) == TExaminerList::CodeMarks) continue;   // its line was replaced
        EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "list " << i;
    }
    // The mark's entry now names the inserted call line.
    EXPECT_NE(after[size_t(TExaminerList::CodeMarks)][0].find("AddDebug("), std::string::npos);
}

// The code read for one scan is kept for the next, so each edit must leave the scans its new text.
TEST_F(CodeExaminerFiles, ScansAfterAnEditReadTheEditedText)
{
    // Each case pairs an edit with a search whose hits must come from the edited text, and lists
    // the line numbers expected.
    struct Case {
        const char* Name;
        std::function<void(TCodeExaminer&)> Edit;
        const char* Search;
        Lines Found;   // the Custom entries' line numbers
    };
    // Worked numbers: the constant line lands at 6 above implementation, the uses line stays at 3,
    // and the mark at 7 moves by the four block lines to 11. The call below Foo's begin, moved
    // from 6 to 10, lands at 11.
    const Case cases[] = {
        {"constant", [](TCodeExaminer& e) { e.AddUnitFileNameConst(); }, "UnitFileName =", {"6"}},
        {"uses", [](TCodeExaminer& e) { e.AddClientUnitToUses(); }, "ZorvLink,", {"3"}},
        {"marks", [](TCodeExaminer& e) { e.ReplaceCodeMarks([](const AnsiString&) { return true; }); }, "AddDebug",
         {"11"}},
        {"calls",
         [](TCodeExaminer& e) {
             e.List(TExaminerList::Procedures)[0].Selected = true;
             e.AddDebugCode(TExaminerList::Procedures);
         },
         "AddDebug", {"11"}},
    };
    WriteBytes(Folder.Path("M.pas"), JoinLines({"unit M;", "interface", "uses SysUtils;", "implementation",
                                                "procedure Foo;", "begin", "  {T=WARN M='w';G='g'}", "end;", "end."}));
    // Each case gets its own examiner, and the first ScanCustom runs before the edit, so a second
    // scan that reused the earlier read would report the old numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto examiner = Open("M.pas");
        examiner->ScanCustom(c.Search);
        c.Edit(*examiner);
        examiner->ScanCustom(c.Search);
        Lines found;
        // SubItems[1] holds a Custom entry's line number.
        for (const TListEntry& entry : examiner->List(TExaminerList::Custom)) found.push_back(entry.SubItems[1]);
        EXPECT_EQ(found, c.Found);
    }
}

}  // namespace
