#include "Resource.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char Magic[8] = {'Z', 'R', 'V', 'R', 'S', 'R', 'C', '1'};
constexpr size_t TrailerSize = 16;   // directory offset (8 bytes), magic (8 bytes)

using TKey = std::pair<AnsiString, int>;

uint64_t Get64(const std::string& s, size_t at)
{
    uint64_t v;
    std::memcpy(&v, s.data() + at, 8);
    return v;
}

void Put64(std::string& s, uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

std::string ReadAll(const AnsiString& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file " + fileName);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits the file into its program part and its resources; a file without a block is all program.
size_t ParseBlock(const std::string& file, std::map<TKey, std::string>& resources)
{
    if (file.size() < TrailerSize || std::memcmp(file.data() + file.size() - 8, Magic, 8) != 0) return file.size();
    uint64_t dir = Get64(file, file.size() - TrailerSize);
    size_t end = file.size() - TrailerSize;
    if (dir > end || end - dir < 4) throw EInOutError("Damaged resource block");
    uint32_t count;
    std::memcpy(&count, file.data() + dir, 4);
    size_t at = dir + 4;
    uint64_t start = dir;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - at < 4) throw EInOutError("Damaged resource block");
        uint32_t nameLen;
        std::memcpy(&nameLen, file.data() + at, 4);
        at += 4;
        if (end - at < size_t(nameLen) + 20) throw EInOutError("Damaged resource block");
        AnsiString type = file.substr(at, nameLen);
        at += nameLen;
        int32_t id;
        std::memcpy(&id, file.data() + at, 4);
        uint64_t offset = Get64(file, at + 4), size = Get64(file, at + 12);
        at += 20;
        if (offset > dir || size > dir - offset) throw EInOutError("Damaged resource block");
        resources[{type, id}] = file.substr(offset, size);
        start = std::min(start, offset);
    }
    return start;
}

} // namespace

bool ReadResource(const AnsiString& fileName, const AnsiString& type, int id, std::string& data)
{
    std::map<TKey, std::string> resources;
    try {
        ParseBlock(ReadAll(fileName), resources);
    } catch (const Exception&) {
        return false;
    }
    auto it = resources.find({UpperCase(type), id});
    if (it == resources.end()) return false;
    data = it->second;
    return true;
}

void WriteResource(const AnsiString& fileName, const AnsiString& type, int id, const std::string& data)
{
    std::string file = ReadAll(fileName);
    std::map<TKey, std::string> resources;
    file.resize(ParseBlock(file, resources));
    resources[{UpperCase(type), id}] = data;
    std::string dir;
    Put32(dir, uint32_t(resources.size()));
    for (const auto& [key, bytes] : resources) {
        Put32(dir, uint32_t(key.first.size()));
        dir += key.first;
        Put32(dir, uint32_t(key.second));
        Put64(dir, file.size());
        Put64(dir, bytes.size());
        file += bytes;
    }
    uint64_t dirOffset = file.size();
    file += dir;
    Put64(file, dirOffset);
    file.append(Magic, 8);
    // Written beside and renamed, so the program is never left half-written.
    AnsiString temp = fileName + ".rsrc-tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(file.data(), std::streamsize(file.size()));
        if (!out) throw EFCreateError("Cannot create file " + temp);
    }
    struct stat st;
    if (::stat(fileName.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) throw EFCreateError("Cannot create file " + fileName);
}

AnsiString ProgramFileName()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? AnsiString(buf, size_t(n)) : AnsiString();
}
