// The entries of a dictionary: a map from key text to value that carries a
// stamp. The interpreter's field sites remember where a key's value lives
// in a dictionary (the map's nodes never move while their entry exists);
// the stamp tells them whether that is still so. A new map gets a stamp no
// map had before, and everything that can drop an entry (erase, clear,
// assignment, swap, extract, merge) renews it. Inserting keeps it: nodes
// stay where they are when the table grows.
#pragma once

#include <atomic>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "vm/element_store.h"
#include "vm/value.h"

// A key's hash: the standard library's string hash, value for value (which
// bucket a key falls in decides the order a dictionary's entries come out
// in, and that order must not change), but inline, with its short tails
// read in two loads instead of byte by byte. Takes string views too, so a
// lookup needs no temporary string.
struct DictKeyHash {
    using is_transparent = void;

#if defined(__GLIBCXX__) && SIZE_MAX == UINT64_MAX
    static std::uint64_t load8(const char* p) noexcept {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::uint32_t load4(const char* p) noexcept {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    // The 1..7 bytes at p as one little-endian word.
    static std::uint64_t tail(const char* p, std::size_t n) noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            if (n >= 4) return load4(p) | std::uint64_t{load4(p + n - 4)} << (8 * (n - 4));
            return std::uint64_t{static_cast<unsigned char>(p[0])} |
                   std::uint64_t{static_cast<unsigned char>(p[n / 2])} << (8 * (n / 2)) |
                   std::uint64_t{static_cast<unsigned char>(p[n - 1])} << (8 * (n - 1));
        } else {
            std::uint64_t v = 0;
            for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(p[i]);
            return v;
        }
    }
    static std::uint64_t shift_mix(std::uint64_t v) noexcept { return v ^ (v >> 47); }
    static std::uint64_t words(const char* p, std::uint64_t n) noexcept {
        constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ull;
        constexpr std::uint64_t kSeed = 0xc70f6907ull;
        std::uint64_t hash = kSeed ^ (n * kMul);
        // Whole words in the machine's order, as the standard hash reads them.
        for (const char* const end = p + (n & ~std::uint64_t{7}); p != end; p += 8) {
            hash ^= shift_mix(load8(p) * kMul) * kMul;
            hash *= kMul;
        }
        if (n & 7) {
            hash ^= tail(p, n & 7);
            hash *= kMul;
        }
        hash = shift_mix(hash) * kMul;
        return shift_mix(hash);
    }
    std::size_t operator()(std::string_view key) const noexcept { return words(key.data(), key.size()); }
#else
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
#endif
};

// Key equality, short keys compared in a few loads without a call.
struct DictKeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        const char* p = a.data();
        const char* q = b.data();
        if (n >= 8) {
            if (n > 16) return std::memcmp(p, q, n) == 0;
            std::uint64_t x0, y0, x1, y1;
            std::memcpy(&x0, p, 8);
            std::memcpy(&y0, q, 8);
            std::memcpy(&x1, p + n - 8, 8);
            std::memcpy(&y1, q + n - 8, 8);
            return ((x0 ^ y0) | (x1 ^ y1)) == 0;
        }
        if (n >= 4) {
            std::uint32_t x0, y0, x1, y1;
            std::memcpy(&x0, p, 4);
            std::memcpy(&y0, q, 4);
            std::memcpy(&x1, p + n - 4, 4);
            std::memcpy(&y1, q + n - 4, 4);
            return ((x0 ^ y0) | (x1 ^ y1)) == 0;
        }
        return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
    }
};

#if defined(__GLIBCXX__)
// The map keeps each node's hash, as it does for the standard string hash:
// the same layout and the same steps, so the same order of entries.
template <>
struct std::__is_fast_hash<DictKeyHash> : std::false_type {};
#endif

using DictEntriesMap = std::unordered_map<std::string, Value, DictKeyHash, DictKeyEqual,
                                          ElementAllocator<std::pair<const std::string, Value>>>;

// Nodes and buckets live in the element stores.
class DictEntries : public DictEntriesMap {
    using Base = DictEntriesMap;

public:
    DictEntries() = default;
    DictEntries(std::initializer_list<value_type> list) : Base(list) {}
    DictEntries(const DictEntries& other) : Base(other) {}
    DictEntries(DictEntries&& other) noexcept : Base(std::move(other)) { other.renew(); }
    ~DictEntries() { warm_nodes(); }
    DictEntries& operator=(const DictEntries& other) {
        Base::operator=(other);
        renew();
        return *this;
    }
    DictEntries& operator=(DictEntries&& other) noexcept {
        Base::operator=(std::move(other));
        renew();
        other.renew();
        return *this;
    }

    DictEntries& operator=(std::initializer_list<value_type> list) {
        Base::operator=(list);
        renew();
        return *this;
    }

    template <class... Args>
    auto erase(Args&&... args) {
        renew();
        return Base::erase(std::forward<Args>(args)...);
    }
    template <class... Args>
    auto extract(Args&&... args) {
        renew();
        return Base::extract(std::forward<Args>(args)...);
    }
    void clear() noexcept {
        renew();
        Base::clear();
    }
    void swap(DictEntries& other) noexcept {
        renew();
        other.renew();
        Base::swap(other);
    }
    void merge(DictEntries& source) {
        source.renew();
        Base::merge(static_cast<Base&>(source));
    }

    std::uint64_t stamp() const noexcept { return stamp_; }

    // Brings the nodes into the cache before a walk that visits them all
    // (freeing, marking). The walk follows the node list, one miss after
    // another; the buckets lead to the nodes independently of each other,
    // so their misses overlap. Past a few megabytes of nodes the first ones
    // would be gone again before the walk reaches them.
    void warm_nodes() const noexcept {
        if (size() < 64 || size() > kWarmNodesMax) return;
        const size_type buckets = bucket_count();
        for (size_type b = 0; b < buckets; ++b) {
            const auto it = begin(b);
            if (it != end(b)) __builtin_prefetch(&*it);
        }
    }

private:
    static constexpr size_type kWarmNodesMax = size_type{1} << 16;

    static std::uint64_t next_stamp() noexcept {
        static std::atomic<std::uint64_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed);
    }
    void renew() noexcept { stamp_ = next_stamp(); }

    std::uint64_t stamp_ = next_stamp();
};
