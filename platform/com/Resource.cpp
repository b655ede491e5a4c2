/*
 * Keeps resources in a block appended to a program file: the resource bytes, then a directory of
 * entries, then a 16-byte trailer holding the directory's offset and eight magic bytes.
 * ReadResource seeks only to the trailer, the directory and one entry. WriteResource reads the
 * whole file, cuts off any existing block with ParseBlock, adds or replaces one resource and
 * writes the block again through a temporary file. Types are keyed in upper case together with the
 * id, so lookups ignore the case of the type.
 */
#include "Resource.h"

#include <algorithm>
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

// Fields are copied in the host's byte order, so a block reads back correctly only on a machine of
// the same endianness; at + 8 must not pass the end of s.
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

struct TEntry {
    uint64_t Offset, Size;
};

// The directory of a block that starts at dirOffset; false when it is damaged, also when an entry
// reaches past the resources before it.
bool ParseDirectory(const std::string& directory, uint64_t dirOffset, std::map<TKey, TEntry>& entries)
{
    size_t at = 0;
    auto need = [&](size_t n) { return directory.size() - at >= n; };
    if (!need(4)) return false;
    uint32_t count;
    std::memcpy(&count, directory.data(), 4);
    at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (!need(4)) return false;
        uint32_t nameLen;
        std::memcpy(&nameLen, directory.data() + at, 4);
        at += 4;
        // After the name come the id (4 bytes), the offset (8) and the size (8), which is what the
        // 20 covers.
        if (!need(size_t(nameLen) + 20)) return false;
        AnsiString type = directory.substr(at, nameLen);
        at += nameLen;
        int32_t id;
        std::memcpy(&id, directory.data() + at, 4);
        uint64_t offset = Get64(directory, at + 4), size = Get64(directory, at + 12);
        at += 20;
        // Each entry must lie wholly before the directory: offset 100 with size 50 and the
        // directory at 140 fails, since 50 > 140 - 100.
        if (offset > dirOffset || size > dirOffset - offset) return false;
        entries[{type, id}] = {offset, size};
    }
    return true;
}

// Splits the file into its program part and its resources; a file without a block is all program.
size_t ParseBlock(const std::string& file, std::map<TKey, std::string>& resources)
{
    // Without the magic bytes at the very end, the whole file counts as program and no resources
    // are taken.
    if (file.size() < TrailerSize || std::memcmp(file.data() + file.size() - 8, Magic, 8) != 0) return file.size();
    uint64_t dir = Get64(file, file.size() - TrailerSize);
    size_t end = file.size() - TrailerSize;
    std::map<TKey, TEntry> entries;
    if (dir > end || !ParseDirectory(file.substr(dir, end - dir), dir, entries))
        throw EInOutError("Damaged resource block");
    // The program ends where the first resource starts, or at the directory when there are none.
    uint64_t start = dir;
    for (const auto& [key, entry] : entries) {
        resources[key] = file.substr(entry.Offset, entry.Size);
        start = std::min(start, entry.Offset);
    }
    return start;
}

} // namespace

// Reads only the trailer, the directory and the one resource, not the whole program.
bool ReadResource(const AnsiString& fileName, const AnsiString& type, int id, std::string& data)
{
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return false;
    uint64_t size = uint64_t(in.tellg());
    if (size < TrailerSize) return false;
    std::string trailer(TrailerSize, '\0');
    in.seekg(std::streamoff(size - TrailerSize));
    in.read(trailer.data(), TrailerSize);
    if (!in || std::memcmp(trailer.data() + 8, Magic, 8) != 0) return false;
    uint64_t dir = Get64(trailer, 0);
    // When dir equals size - 16 the directory is empty, and ParseDirectory rejects it because its
    // count is missing.
    if (dir > size - TrailerSize) return false;
    std::string directory(size - TrailerSize - dir, '\0');
    in.seekg(std::streamoff(dir));
    in.read(directory.data(), std::streamsize(directory.size()));
    std::map<TKey, TEntry> entries;
    if (!in || !ParseDirectory(directory, dir, entries)) return false;
    auto it = entries.find({UpperCase(type), id});
    if (it == entries.end()) return false;
    data.assign(it->second.Size, '\0');
    in.seekg(std::streamoff(it->second.Offset));
    in.read(data.data(), std::streamsize(data.size()));
    return bool(in);
}

void WriteResource(const AnsiString& fileName, const AnsiString& type, int id, const std::string& data)
{
    std::string file = ReadAll(fileName);
    std::map<TKey, std::string> resources;
    // Truncating at the first resource drops the old block, so a rewrite never stacks a second
    // block on top of the first.
    file.resize(ParseBlock(file, resources));
    resources[{UpperCase(type), id}] = data;
    std::string dir;
    Put32(dir, uint32_t(resources.size()));
    // The map orders entries by type, then id; each offset is the file size just before that
    // resource's bytes are appended.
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
    // The temporary file takes the original's permission bits, so an executable program stays
    // executable after the rename.
    if (::stat(fileName.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    if (std::rename(temp.c_str(), fileName.c_str()) != 0) throw EFCreateError("Cannot create file " + fileName);
}

AnsiString ProgramFileName()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not end its text with a zero, so the length n is used; an empty text means the
    // link could not be read.
    return n > 0 ? AnsiString(buf, size_t(n)) : AnsiString();
}
