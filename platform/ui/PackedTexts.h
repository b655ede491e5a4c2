#pragma once
// The texts of one list row packed into a single allocation: a row of ten short texts costs one
// block instead of ten string objects, which keeps a list of hundreds of thousands of rows small.

#include "SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

class TPackedTexts {
public:
    TPackedTexts() = default;
    ~TPackedTexts();
    TPackedTexts(const TPackedTexts&) = delete;
    TPackedTexts& operator=(const TPackedTexts&) = delete;

    int Count() const;
    // Valid until the next change; index from 0 to Count() - 1 (the caller checks).
    std::string_view Get(int index) const;
    void Set(int index, std::string_view text);
    // index from 0 to Count().
    void Insert(int index, std::string_view text);
    void Delete(int index);
    void Clear();
    // Replaces every text at once, in one allocation.
    void Assign(std::initializer_list<std::string_view> texts);
    // Exchanges every text with other's at no cost.
    void Swap(TPackedTexts& other) noexcept { std::swap(FBlock, other.FBlock); }
    // Bytes held, the texts' own bytes included.
    std::size_t AllocatedBytes() const;

private:
    // Layout: uint32 count, uint32 bytes used (header included), then per text a uint32 length
    // and the bytes.
    std::size_t Used() const;
    std::size_t OffsetOf(int index) const;
    void Resize(std::size_t used);
    char* FBlock = nullptr;
};
