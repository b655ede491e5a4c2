/*
 * Checks the file-name and file-system helpers from FileUtils.h. The first tests split, change and
 * normalise names as plain text. The later tests check existence, folder creation, rename, delete
 * and copy on real files. Name tests are table-driven, and SCOPED_TRACE makes a failing row name
 * its input. File tests share the FileUtilsFiles fixture, whose ScratchFolder member gives each
 * test its own folder. Two local helpers write and read whole files in binary mode, so contents
 * with NUL and CR bytes compare exactly.
 */
#include "FileUtils.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before any later line reads it.
void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// Copies the whole file through rdbuf into a string; a file that cannot be opened yields an empty
// string rather than an exception.
std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One table row: an input name and the expected result of each helper, where ChangedToBak is
// ChangeFileExt(FileName, ".bak").
struct NameCase {
    const char* FileName;
    const char* Path;
    const char* Name;
    const char* Ext;
    const char* ChangedToBak;
};

TEST(FileUtilsNames, SplitsAndChangesExtensions) {
    // The extension runs from the last dot of the name part, so "b.tar.gz" gives ".gz" and the dot
    // in "/proj.d/" does not count. A leading dot makes the whole name the extension. Only '/'
    // separates folders, so the backslash name has no path at all.
    const NameCase cases[] = {
        {"/proj/unit1.pas", "/proj/", "unit1.pas", ".pas", "/proj/unit1.bak"},
        {"unit1.pas", "", "unit1.pas", ".pas", "unit1.bak"},
        {"/proj.d/unit1", "/proj.d/", "unit1", "", "/proj.d/unit1.bak"},
        {"/a/b.tar.gz", "/a/", "b.tar.gz", ".gz", "/a/b.tar.bak"},
        {"/a/dir/", "/a/dir/", "", "", "/a/dir/.bak"},
        {"/a/.hidden", "/a/", ".hidden", ".hidden", "/a/.bak"},
        {"name.", "", "name.", ".", "name.bak"},
        {"C:\\Proj\\Unit1.pas", "", "C:\\Proj\\Unit1.pas", ".pas", "C:\\Proj\\Unit1.bak"},
        {"", "", "", "", ".bak"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.FileName);
        EXPECT_EQ(ExtractFilePath(c.FileName), c.Path);
        EXPECT_EQ(ExtractFileName(c.FileName), c.Name);
        EXPECT_EQ(ExtractFileExt(c.FileName), c.Ext);
        EXPECT_EQ(ChangeFileExt(c.FileName, ".bak"), c.ChangedToBak);
    }
    // An empty new extension strips the old one together with its dot.
    EXPECT_EQ(ChangeFileExt("/a/b.pas", ""), "/a/b");
}

TEST(FileUtilsNames, TrailingDelimiter) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    // An empty path becomes the root delimiter alone rather than staying empty.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
}

TEST(FileUtilsNames, ExpandFileNameResolvesDotsByName) {
    // Dots resolve as text: ".." above the root stays at "/", doubled slashes collapse, and a
    // trailing slash survives, so "/a/b/.." gives "/a/".
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b//c", "/a/b/c"},
        {"/../..", "/"},
        {"/a/b/", "/a/b/"},
        {"/a/b/..", "/a/"},
        {"/", "/"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ExpandFileName(in), out) << in;

    // A relative name is resolved against the working directory; "x" need not exist, because ".."
    // is removed by name.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(ExpandFileName("x/../y.pas"), IncludeTrailingPathDelimiter(cwd) + "y.pas");
    // An empty name stays empty instead of becoming the working directory.
    EXPECT_EQ(ExpandFileName(""), "");
}

class FileUtilsFiles : public ::testing::Test {
protected:
    ScratchFolder Scratch;
};

TEST_F(FileUtilsFiles, ExistenceTellsFilesFromFolders) {
    WriteText(Scratch.Path("f.txt"), "x");
    EXPECT_TRUE(FileExists(Scratch.Path("f.txt")));
    EXPECT_FALSE(DirectoryExists(Scratch.Path("f.txt")));
    EXPECT_TRUE(DirectoryExists(Scratch.Path()));
    EXPECT_FALSE(FileExists(Scratch.Path()));
    EXPECT_FALSE(FileExists(Scratch.Path("missing")));
    // An empty name counts as neither a file nor a folder.
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(DirectoryExists(""));
}

TEST_F(FileUtilsFiles, ForceDirectoriesCreatesEveryParent) {
    std::string deep = Scratch.Path("a/b/c");
    // The 0700 mode is checked below on "a", the first folder created, so the mode reaches each
    // new parent and not just the last level.
    EXPECT_TRUE(ForceDirectories(deep, 0700));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep + "/"));   // already there
    struct stat st;
    ASSERT_EQ(stat(Scratch.Path("a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    WriteText(Scratch.Path("file"), "x");
    // A regular file in the way gives false, while an empty path throws EInOutError instead.
    EXPECT_FALSE(ForceDirectories(Scratch.Path("file/sub")));   // a file in the way
    EXPECT_THROW(ForceDirectories(""), EInOutError);
}

TEST_F(FileUtilsFiles, DeleteAndRename) {
    std::string a = Scratch.Path("a"), b = Scratch.Path("b");
    WriteText(a, "first");
    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadText(b), "first");

    WriteText(a, "second");
    // Renaming onto an existing name fails and leaves both files untouched.
    EXPECT_FALSE(RenameFile(a, b));   // never drops the file already there
    EXPECT_EQ(ReadText(b), "first");
    EXPECT_EQ(ReadText(a), "second");

    EXPECT_TRUE(DeleteFile(a));
    EXPECT_FALSE(DeleteFile(a));
    // DeleteFile on a folder returns false and keeps the folder.
    EXPECT_FALSE(DeleteFile(Scratch.Path()));   // folders are not files
    EXPECT_TRUE(DirectoryExists(Scratch.Path()));
}

TEST_F(FileUtilsFiles, CopyFileHonoursFailIfExists) {
    std::string src = Scratch.Path("unit1.pas"), dst = Scratch.Path("unit1.bak");
    // The explicit length of 12 keeps the embedded NUL and the CR LF; a plain literal would stop
    // at the NUL.
    std::string content("begin\0end.\r\n", 12);
    WriteText(src, content);
    ASSERT_EQ(chmod(src.c_str(), 0640), 0);

    // The third argument is fail-if-exists; the copy also takes over the source's permission bits,
    // 0640 here.
    EXPECT_TRUE(CopyFileA(src, dst, true));
    EXPECT_EQ(ReadText(dst), content);
    struct stat st;
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    WriteText(src, "changed");
    EXPECT_FALSE(CopyFileA(src, dst, true));   // the first backup is kept
    EXPECT_EQ(ReadText(dst), content);
    EXPECT_TRUE(CopyFileA(src, dst, false));
    EXPECT_EQ(ReadText(dst), "changed");
    EXPECT_TRUE(CopyFileA(dst, dst, false));   // onto itself: content survives
    EXPECT_EQ(ReadText(dst), "changed");
}

TEST_F(FileUtilsFiles, CopyFileFailuresLeaveNothingBehind) {
    WriteText(Scratch.Path("src"), "data");
    ASSERT_TRUE(ForceDirectories(Scratch.Path("folder")));
    EXPECT_FALSE(CopyFileA(Scratch.Path("missing"), Scratch.Path("dst"), false));
    EXPECT_FALSE(CopyFileA(Scratch.Path("folder"), Scratch.Path("dst"), false));
    EXPECT_FALSE(CopyFileA(Scratch.Path("src"), Scratch.Path("folder"), false));
    EXPECT_FALSE(CopyFileA(Scratch.Path("src"), Scratch.Path("no/such/dir/dst"), false));
    EXPECT_FALSE(FileExists(Scratch.Path("dst")));

    // Only the source and the folder remain: no half-written temporary copies.
    std::set<std::string> names;
    // The folder listing must show only the two entries made above, so no failed copy left a
    // temporary file.
    for (const auto& e : std::filesystem::directory_iterator(Scratch.Path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"folder", "src"}));
}

}  // namespace
