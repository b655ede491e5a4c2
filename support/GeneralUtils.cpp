#include "GeneralUtils.h"

#include "Registry.h"

#include <cctype>

bool IsWord(const AnsiString& word, const AnsiString& line)
{
    // A line that is the word alone matches too; otherwise a blank must follow the word.
    if (line.size() != word.size()) return Contains(" " + word + " ", " " + line);
    return Contains(word, " " + line);
}

bool Contains(const AnsiString& sub, const AnsiString& text) { return PosOf(sub, text) > 0; }

int PosOf(const AnsiString& sub, const AnsiString& text) { return Pos(sub, text); }

bool EndsWord(const AnsiString& word, const AnsiString& line) { return Contains(word + " ", line + " "); }

AnsiString TrimLeadingSpaces(const AnsiString& text)
{
    size_t first = text.find_first_not_of(' ');
    return first == AnsiString::npos ? text : text.substr(first);
}

namespace {

const AnsiString SharesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\LanMan\\";

// "C:" for a drive-letter path, "\\server\share" for a network path, empty otherwise.
AnsiString DriveOf(const AnsiString& fileName)
{
    if (fileName.size() >= 2 && fileName[1] == ':' && std::isalpha(static_cast<unsigned char>(fileName[0])))
        return fileName.substr(0, 2);
    if (fileName.compare(0, 2, "\\\\") == 0) {
        size_t server = fileName.find('\\', 2);
        size_t share = server == AnsiString::npos ? server : fileName.find('\\', server + 1);
        return fileName.substr(0, share);
    }
    return AnsiString();
}

AnsiString SharedFolder(const AnsiString& shareName)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(SharesKey + shareName)) return AnsiString();
    try {
        return registry.ReadString("Path");
    } catch (const ERegistryException&) {
        return AnsiString();   // a share that cannot be read is passed over
    }
}

}  // namespace

AnsiString GetUNCPath(const AnsiString& fileName)
{
    char computerName[256];
    DWORD size = sizeof computerName;
    if (!GetComputerNameA(computerName, &size)) computerName[0] = '\0';

    AnsiString drive = DriveOf(fileName);
    // A Linux absolute path has no drive, so it matches no share.
    if (drive.empty()) return AnsiString();

    TStringList shares;
    {
        TRegistry registry;
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKeyReadOnly(SharesKey)) return AnsiString();
        registry.GetKeyNames(shares);
    }
    AnsiString driveRoot = UpperCase(drive + "\\");
    for (int i = 0; i < shares.Count(); ++i) {
        const AnsiString& share = shares.Strings(i);
        if (UpperCase(SharedFolder(share)) == driveRoot)
            return "\\\\" + AnsiString(computerName) + "\\" + share + Copy(fileName, 3, Length(fileName));
    }
    return AnsiString();
}
