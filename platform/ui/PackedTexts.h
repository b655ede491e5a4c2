#pragma once
// The texts of one list row packed into a single record: a row of ten short texts costs one
// block instead of ten string objects, and a row appended in bulk costs no block of its own, its
// record standing in its list's store until its first change.

#include "SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

class TPackedTexts {
public:
    TPackedTexts() = default;
    ~TPackedTexts() { Release(); }
    TPackedTexts(const TPackedTexts&) = delete;
    TPackedTexts& operator=(const TPackedTexts&) = delete;
    TPackedTexts(TPackedTexts&& other) noexcept : FRecord(std::exchange(other.FRecord, 0)) {}
    TPackedTexts& operator=(TPackedTexts&& other) noexcept
    {
        if (this != &other) {
            Release();
            FRecord = std::exchange(other.FRecord, 0);
        }
        return *this;
    }

    int Count() const;
    // Valid until the next change; index from 0 to Count() - 1 (the caller checks).
    std::string_view Get(int index) const;
    void Set(int index, std::string_view text);
    // index from 0 to Count().
    void Insert(int index, std::string_view text);
    void Delete(int index);
    void Clear();
    // Replaces every text at once.
    void Assign(std::initializer_list<std::string_view> texts);
    // Exchanges every text with other's at no cost.
    void Swap(TPackedTexts& other) noexcept { std::swap(FRecord, other.FRecord); }
    // Bytes held in a block of its own, the texts' own bytes included (0 for a borrowed record).
    std::size_t AllocatedBytes() const;

    // A record kept elsewhere: its size, its writing (at an even address), and showing it until
    // the first change, which copies it into a block of its own. The record must outlive this.
    static std::size_t RecordSize(std::initializer_list<std::string_view> texts);
    static void WriteRecord(char* at, std::initializer_list<std::string_view> texts);
    void Borrow(const char* record);

private:
    // Record: the count, then per text its length and its bytes; count and lengths as 7-bit
    // groups, low group first, the top bit telling that another follows.
    const char* Record() const { return reinterpret_cast<const char*>(FRecord & ~std::uintptr_t(1)); }
    bool Borrowed() const { return (FRecord & 1) != 0; }
    std::vector<std::string_view> Texts() const;
    void Replace(const std::vector<std::string_view>& texts);
    void Release();
    std::uintptr_t FRecord = 0;   // the record, its low bit set when it is borrowed
};
