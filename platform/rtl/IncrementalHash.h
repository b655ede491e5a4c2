#pragma once
// A hash index whose growth never makes one insertion pay for all its entries. A hash table
// that grows rehashes every entry at once: with hundreds of thousands of names that stalls one
// message for tens of milliseconds, and several indexes growing in step stall it together. Here a
// full table becomes the old one, a new one twice as large is made empty, and every later
// insertion or erasure moves two entries across; the old table is empty before the new one
// fills. Lookups ask both.

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>

template <class Key, class Value, class Hash = std::hash<Key>>
class TIncrementalHash {
public:
    // The value stored under key, or nullptr.
    Value* Find(const Key& key)
    {
        return const_cast<Value*>(std::as_const(*this).Find(key));
    }
    const Value* Find(const Key& key) const
    {
        if (auto it = FCurrent.find(key); it != FCurrent.end()) return &it->second;
        if (FOld.empty()) return nullptr;
        if (auto it = FOld.find(key); it != FOld.end()) return &it->second;
        return nullptr;
    }
    // Stores value under key unless the key is stored; true when it was stored.
    bool Insert(Key key, Value value)
    {
        MoveAcross();
        // Each table is asked once: a key of millions of bytes is hashed as few times as can be.
        if (!FOld.empty() && FOld.find(key) != FOld.end()) return false;
        if (FCurrent.size() >= FRoom) {
            if (FCurrent.find(key) != FCurrent.end()) return false;
            Grow();
        }
        return FCurrent.try_emplace(std::move(key), std::move(value)).second;
    }
    // True when the key was stored.
    bool Erase(const Key& key)
    {
        MoveAcross();
        return FCurrent.erase(key) + FOld.erase(key) > 0;
    }
    // Empties the index and gives its memory back.
    void Clear()
    {
        TTable().swap(FCurrent);
        TTable().swap(FOld);
        FRoom = 0;
    }
    std::size_t Size() const { return FCurrent.size() + FOld.size(); }

private:
    using TTable = std::unordered_map<Key, Value, Hash>;
    static constexpr std::size_t MovesPerChange = 2;
    static constexpr std::size_t FirstRoom = 16;

    void MoveAcross()
    {
        for (std::size_t i = 0; i < MovesPerChange && !FOld.empty(); ++i) FCurrent.insert(FOld.extract(FOld.begin()));
    }
    void Grow()
    {
        // The old table is empty by now: it held half the new room and lost two entries for
        // every one the new table took.
        FOld.swap(FCurrent);
        FRoom = FOld.empty() ? FirstRoom : 2 * FOld.size();
        TTable().swap(FCurrent);
        // Buckets for the whole room now, so that the new table never rehashes on its own.
        FCurrent.reserve(FRoom);
    }

    TTable FCurrent;
    TTable FOld;
    std::size_t FRoom = 0;   // entries the current table takes without rehashing
};
