/*
 * Encodes a row's texts as one malloc'd record of variable-length numbers followed by bytes, and
 * keeps a tag bit in FRecord for records borrowed from elsewhere. Count, Get and Texts walk the
 * record in place from its start. Most changes decode every text into views, edit that vector and
 * rebuild with Replace, which writes the new block before freeing the old one. Only appending to
 * an owned block grows it in place with realloc.
 */
#include "PackedTexts.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace {
// Caps each count and length at 0x7FFFFFFF, so it fits both the 32-bit numbers written and the int
// that Count returns.
std::uint32_t CheckedLength(std::size_t length)
{
    if (length > 0x7FFFFFFFu) RaiseIntOverflow();
    return std::uint32_t(length);
}

// Takes one byte for each started group of 7 bits: 127 takes 1 byte, 128 takes 2 and 16384 takes
// 3.
std::size_t NumberSize(std::uint32_t v)
{
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// For example, 300 is written as 0xAC then 0x02: first the low seven bits, 44, with the
// continuation bit set, then 300 >> 7 = 2.
char* WriteNumber(char* at, std::uint32_t v)
{
    while (v >= 0x80) {
        *at++ = char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *at++ = char(v);
    return at;
}

// There is no end check, so the record must be well formed, as Write produces it.
const char* ReadNumber(const char* at, std::uint32_t& v)
{
    v = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(*at++);
        v |= std::uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return at;
    }
}

// Steps past every length and its bytes, so finding the size costs a pass over the whole record.
std::size_t RecordBytes(const char* record)
{
    std::uint32_t count, length;
    const char* at = ReadNumber(record, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        at = ReadNumber(at, length);
        at += length;
    }
    return std::size_t(at - record);
}

// Checks every length before anything is written; Write casts without checking, so SizeOf must
// size the block first.
template <class Texts>
std::size_t SizeOf(const Texts& texts)
{
    std::size_t size = NumberSize(CheckedLength(texts.size()));
    for (std::string_view t : texts) size += NumberSize(CheckedLength(t.size())) + t.size();
    return size;
}

template <class Texts>
void Write(char* at, const Texts& texts)
{
    at = WriteNumber(at, std::uint32_t(texts.size()));
    for (std::string_view t : texts) {
        at = WriteNumber(at, std::uint32_t(t.size()));
        if (!t.empty()) std::memcpy(at, t.data(), t.size());
        at += t.size();
    }
}
}  // namespace

int TPackedTexts::Count() const
{
    if (!FRecord) return 0;
    std::uint32_t count;
    ReadNumber(Record(), count);
    return int(count);
}

std::vector<std::string_view> TPackedTexts::Texts() const
{
    std::vector<std::string_view> texts;
    if (!FRecord) return texts;
    std::uint32_t count;
    const char* at = ReadNumber(Record(), count);
    // The spare slot lets Insert add one text to this vector without regrowing it.
    texts.reserve(count + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length;
        at = ReadNumber(at, length);
        texts.emplace_back(at, length);
        at += length;
    }
    return texts;
}

// There is no bounds or null check; it walks from the first text, so Get(i) reads i lengths before
// answering.
std::string_view TPackedTexts::Get(int index) const
{
    std::uint32_t count, length;
    const char* at = ReadNumber(Record(), count);
    for (int i = 0;; ++i) {
        at = ReadNumber(at, length);
        if (i == index) return {at, length};
        at += length;
    }
}

std::size_t TPackedTexts::AllocatedBytes() const { return FRecord && !Borrowed() ? RecordBytes(Record()) : 0; }

void TPackedTexts::Release()
{
    // A borrowed record is only forgotten, never freed, because it belongs to whoever wrote it.
    if (FRecord && !Borrowed()) std::free(const_cast<char*>(Record()));
    FRecord = 0;
}

void TPackedTexts::Replace(const std::vector<std::string_view>& texts)
{
    // No texts is kept as no record at all, never as a block with count 0, so Count and Texts
    // answer from the null check.
    if (texts.empty()) {
        Clear();
        return;
    }
    // A new block first: the texts may lie in the old one.
    char* block = static_cast<char*>(std::malloc(SizeOf(texts)));
    if (!block) throw std::bad_alloc();
    Write(block, texts);
    Release();
    FRecord = reinterpret_cast<std::uintptr_t>(block);
}

void TPackedTexts::Set(int index, std::string_view text)
{
    std::vector<std::string_view> texts = Texts();
    texts[size_t(index)] = text;
    Replace(texts);
}

void TPackedTexts::Insert(int index, std::string_view text)
{
    int count = Count();
    // The fast path also needs the count's encoding to keep its size: going from 127 to 128 texts
    // grows the count from one byte to two, which would shift every text, so that append takes the
    // rebuilding path.
    if (index == count && FRecord && !Borrowed() && NumberSize(std::uint32_t(count)) == NumberSize(std::uint32_t(count + 1))) {
        // Appending to a block of its own, as a row is built text by text: it grows in place.
        std::uint32_t length = CheckedLength(text.size());
        const char* old = Record();
        std::size_t used = RecordBytes(old);
        // The text may lie in this block, which may move.
        std::string copy;
        // std::less and std::less_equal give a total order even for pointers into unrelated
        // blocks, which the plain operators do not.
        std::less_equal<const char*> atOrBefore;
        if (atOrBefore(old, text.data()) && std::less<const char*>()(text.data(), old + used)) {
            copy = text;
            text = copy;
        }
        char* block = static_cast<char*>(std::realloc(const_cast<char*>(old), used + NumberSize(length) + length));
        if (!block) throw std::bad_alloc();
        FRecord = reinterpret_cast<std::uintptr_t>(block);
        // The new count encodes to the same size as the old one, so it overwrites it in place, and
        // the new text goes after the used bytes.
        WriteNumber(block, std::uint32_t(count + 1));
        char* at = WriteNumber(block + used, length);
        if (length) std::memcpy(at, text.data(), length);
        return;
    }
    // Any other insert, and any append to a borrowed record, rebuilds into a fresh block.
    std::vector<std::string_view> texts = Texts();
    texts.insert(texts.begin() + index, text);
    Replace(texts);
}

void TPackedTexts::Delete(int index)
{
    std::vector<std::string_view> texts = Texts();
    texts.erase(texts.begin() + index);
    Replace(texts);
}

void TPackedTexts::Clear() { Release(); }

void TPackedTexts::Assign(std::initializer_list<std::string_view> texts) { Replace(std::vector<std::string_view>(texts)); }

std::size_t TPackedTexts::RecordSize(std::initializer_list<std::string_view> texts) { return SizeOf(texts); }

void TPackedTexts::WriteRecord(char* at, std::initializer_list<std::string_view> texts) { Write(at, texts); }

void TPackedTexts::Borrow(const char* record)
{
    Release();
    // Setting the low bit needs an even record address, which the header asks of WriteRecord's
    // callers.
    FRecord = reinterpret_cast<std::uintptr_t>(record) | 1;
}
