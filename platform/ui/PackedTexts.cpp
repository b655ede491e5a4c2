#include "PackedTexts.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr std::size_t HeaderSize = 2 * sizeof(std::uint32_t);
constexpr std::size_t LengthSize = sizeof(std::uint32_t);

std::uint32_t ReadU32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void WriteU32(char* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

std::uint32_t CheckedLength(std::string_view text)
{
    if (text.size() > 0x7FFFFFFFu) RaiseIntOverflow();
    return std::uint32_t(text.size());
}
}  // namespace

TPackedTexts::~TPackedTexts() { std::free(FBlock); }

int TPackedTexts::Count() const { return FBlock ? int(ReadU32(FBlock)) : 0; }

std::size_t TPackedTexts::Used() const { return FBlock ? ReadU32(FBlock + 4) : HeaderSize; }

std::size_t TPackedTexts::AllocatedBytes() const { return FBlock ? Used() : 0; }

std::size_t TPackedTexts::OffsetOf(int index) const
{
    std::size_t offset = HeaderSize;
    for (int i = 0; i < index; ++i) offset += LengthSize + ReadU32(FBlock + offset);
    return offset;
}

void TPackedTexts::Resize(std::size_t used)
{
    if (used > 0xFFFFFFFFu) RaiseIntOverflow();
    bool fresh = FBlock == nullptr;
    char* block = static_cast<char*>(std::realloc(FBlock, used));
    if (!block) throw std::bad_alloc();
    FBlock = block;
    if (fresh) WriteU32(FBlock, 0);
    WriteU32(FBlock + 4, std::uint32_t(used));
}

std::string_view TPackedTexts::Get(int index) const
{
    std::size_t offset = OffsetOf(index);
    return {FBlock + offset + LengthSize, ReadU32(FBlock + offset)};
}

void TPackedTexts::Set(int index, std::string_view text)
{
    std::size_t offset = OffsetOf(index);
    std::size_t oldLength = ReadU32(FBlock + offset);
    std::uint32_t newLength = CheckedLength(text);
    std::size_t used = Used();
    std::size_t tail = offset + LengthSize + oldLength;
    if (newLength == oldLength) {
        std::memcpy(FBlock + offset + LengthSize, text.data(), newLength);
        return;
    }
    // The text may live in this block (a row's own text set again); keep a copy across moves.
    std::string copy(text);
    std::size_t newUsed = used - oldLength + newLength;
    if (newLength > oldLength) {
        Resize(newUsed);
        std::memmove(FBlock + tail + (newLength - oldLength), FBlock + tail, used - tail);
    } else {
        std::memmove(FBlock + tail - (oldLength - newLength), FBlock + tail, used - tail);
        Resize(newUsed);
    }
    WriteU32(FBlock + offset, newLength);
    std::memcpy(FBlock + offset + LengthSize, copy.data(), newLength);
}

void TPackedTexts::Insert(int index, std::string_view text)
{
    std::uint32_t length = CheckedLength(text);
    std::string copy(text);
    std::size_t used = Used();
    int count = Count();
    Resize(used + LengthSize + length);
    std::size_t offset = OffsetOf(index);
    std::memmove(FBlock + offset + LengthSize + length, FBlock + offset, used - offset);
    WriteU32(FBlock + offset, length);
    std::memcpy(FBlock + offset + LengthSize, copy.data(), length);
    WriteU32(FBlock, std::uint32_t(count + 1));
}

void TPackedTexts::Assign(std::initializer_list<std::string_view> texts)
{
    if (texts.size() == 0) {
        Clear();
        return;
    }
    std::size_t used = HeaderSize;
    for (std::string_view t : texts) used += LengthSize + CheckedLength(t);
    if (used > 0xFFFFFFFFu) RaiseIntOverflow();
    // A new block: the texts may lie in the old one.
    char* block = static_cast<char*>(std::malloc(used));
    if (!block) throw std::bad_alloc();
    WriteU32(block, std::uint32_t(texts.size()));
    WriteU32(block + 4, std::uint32_t(used));
    std::size_t offset = HeaderSize;
    for (std::string_view t : texts) {
        WriteU32(block + offset, std::uint32_t(t.size()));
        if (!t.empty()) std::memcpy(block + offset + LengthSize, t.data(), t.size());
        offset += LengthSize + t.size();
    }
    std::free(FBlock);
    FBlock = block;
}

void TPackedTexts::Delete(int index)
{
    int count = Count();
    if (count == 1) {
        Clear();
        return;
    }
    std::size_t offset = OffsetOf(index);
    std::size_t size = LengthSize + ReadU32(FBlock + offset);
    std::size_t used = Used();
    std::memmove(FBlock + offset, FBlock + offset + size, used - offset - size);
    Resize(used - size);
    WriteU32(FBlock, std::uint32_t(count - 1));
}

void TPackedTexts::Clear()
{
    std::free(FBlock);
    FBlock = nullptr;
}
