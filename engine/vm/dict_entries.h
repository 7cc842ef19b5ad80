// The entries of a dictionary: a hash table from key text to value that
// carries a stamp. The interpreter's field sites remember where a key's
// value lives in a dictionary (entries never move while they exist); the
// stamp tells them whether that is still so. A new table gets a stamp no
// table had before, and everything that can drop an entry (erase, clear,
// assignment, swap, extract, merge) renews it. Inserting keeps it: entries
// stay where they are when the table grows.
//
// Entries come out in the order the standard library's unordered map gives
// the same keys after the same steps (scripts see that order, and it must
// not change). That map keeps one list of nodes, each bucket's nodes
// together in it: a key in an empty bucket starts a new run at the list's
// front, any other key goes to the front of its bucket's run, and growing
// the table replays the list into the new buckets the same way. The table
// here keeps exactly those runs, as a chain per bucket, and their order as
// a log of the buckets in the order their runs began: the log read
// backwards is the map's list. A lookup reads the bucket and then the entry
// (the map read the bucket, the node before the run, then the node), and a
// bucket whose run is one entry carries part of its hash, so most absent
// keys cost the bucket alone. Walks and growth read the log in memory order
// and fetch the buckets it names ahead of use. Growth follows the map's own
// policy, called rather than copied. Entries live in pages that never move
// and are freed whole.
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
#include <iterator>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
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


class DictEntries {
public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<const std::string, Value>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;

    // An entry: its key and value, its key's hash and the next entry of its
    // bucket (or of the free list, once erased: such an entry holds an empty
    // key and nil until it is used again).
    struct Slot {
        value_type kv;
        std::size_t hash;
        Slot* next;
    };

private:
    // A bucket's first entry; while it has one, the place in the log where
    // its run began, and the low bits of the first entry's hash, with
    // kAlone when that entry is the run's only one.
    struct Bucket {
        Slot* first;
        std::uint32_t seq;
        std::uint32_t tag;
    };
    static constexpr std::uint32_t kAlone = 0x80000000u;
    static std::uint32_t tag_of(std::size_t hash) noexcept { return static_cast<std::uint32_t>(hash) & ~kAlone; }
    // Whether log entry p still names the run it began.
    bool live(std::uint32_t p) const noexcept {
        const Bucket& bucket = buckets_[log_[p]];
        return bucket.first && bucket.seq == p;
    }
    // A page of entries, newest page first; `used` entries are made.
    struct Page {
        Page* older;
        std::uint32_t capacity;
        std::uint32_t used;
        Slot* slots() noexcept { return reinterpret_cast<Slot*>(this + 1); }
    };
    static_assert(sizeof(Page) % alignof(Slot) == 0);

public:
    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DictEntries::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;

        Iter() noexcept = default;
        template <bool C = Const, std::enable_if_t<C, int> = 0>
        Iter(const Iter<false>& other) noexcept
            : slot_(other.slot_), table_(other.table_), at_(other.at_), generation_(other.generation_) {}

        reference operator*() const noexcept { return slot_->kv; }
        pointer operator->() const noexcept { return &slot_->kv; }
        Iter& operator++() noexcept {
            if (slot_->next) {
                slot_ = slot_->next;
                return *this;
            }
            const DictEntries& t = *table_;
            // The table grew or its log was compacted since this position
            // was taken (a walk whose body inserts): find the entry's run
            // again, as the map's node would carry on in its new place.
            if (generation_ != t.generation_) {
                at_ = t.buckets_[slot_->hash % t.bucket_count_].seq;
                generation_ = t.generation_;
            }
            for (std::uint32_t p = at_; p-- > 0;) {
                if (p >= kAhead) __builtin_prefetch(&t.buckets_[t.log_[p - kAhead]]);
                if (t.live(p)) {
                    at_ = p;
                    slot_ = t.buckets_[t.log_[p]].first;
                    return *this;
                }
            }
            slot_ = nullptr;
            return *this;
        }
        Iter operator++(int) noexcept {
            Iter old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iter& a, const Iter& b) noexcept { return a.slot_ == b.slot_; }

    private:
        friend class DictEntries;
        template <bool>
        friend class Iter;
        Iter(Slot* slot, std::uint32_t at, const DictEntries* table) noexcept
            : slot_(slot), table_(table), at_(at), generation_(table->generation_) {}

        Slot* slot_ = nullptr;
        const DictEntries* table_ = nullptr;
        std::uint32_t at_ = 0;  // the log entry of the slot's run
        std::uint32_t generation_ = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    DictEntries() noexcept = default;
    DictEntries(std::initializer_list<value_type> list) {
        for (const value_type& kv : list) emplace(kv.first, kv.second);
    }
    DictEntries(const DictEntries& other);
    DictEntries(DictEntries&& other) noexcept { take(other); }
    ~DictEntries() { release(); }
    DictEntries& operator=(const DictEntries& other);
    DictEntries& operator=(DictEntries&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        renew();
        return *this;
    }
    DictEntries& operator=(std::initializer_list<value_type> list);

    iterator begin() noexcept {
        for (std::uint32_t p = log_size_; p-- > 0;)
            if (live(p)) return {buckets_[log_[p]].first, p, this};
        return {};
    }
    const_iterator begin() const noexcept { return const_cast<DictEntries*>(this)->begin(); }
    const_iterator cbegin() const noexcept { return begin(); }
    iterator end() noexcept { return {}; }
    const_iterator end() const noexcept { return {}; }
    const_iterator cend() const noexcept { return {}; }

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type bucket_count() const noexcept { return bucket_count_; }

    iterator find(std::string_view key) noexcept { return find(key, DictKeyHash{}(key)); }
    const_iterator find(std::string_view key) const noexcept { return const_cast<DictEntries*>(this)->find(key); }
    // With the key's hash already known.
    iterator find(std::string_view key, std::size_t hash) noexcept {
        const Bucket& bucket = buckets_[hash % bucket_count_];
        if (bucket.tag != (tag_of(hash) | kAlone) && (bucket.tag & kAlone)) return {};
        for (Slot* s = bucket.first; s; s = s->next)
            if (s->hash == hash && DictKeyEqual{}(s->kv.first, key)) return {s, bucket.seq, this};
        return {};
    }
    size_type count(std::string_view key) const noexcept { return find(key) != end() ? 1 : 0; }
    bool contains(std::string_view key) const noexcept { return find(key) != end(); }
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const { return const_cast<DictEntries*>(this)->at(key); }
    Value& operator[](std::string_view key) { return try_emplace(key).first->second; }

    // Adds key with the value made from args unless the key is present.
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::string_view key, Args&&... args) {
        const std::size_t hash = DictKeyHash{}(key);
        if (iterator it = find(key, hash); it != end()) return {it, false};
        return {insert_new(key, hash, Value(std::forward<Args>(args)...)), true};
    }
    template <class K, class V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        return try_emplace(std::string_view(key), std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(const value_type& kv) { return try_emplace(kv.first, kv.second); }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(std::string_view key, V&& value) {
        const std::size_t hash = DictKeyHash{}(key);
        if (iterator it = find(key, hash); it != end()) {
            it->second = std::forward<V>(value);
            return {it, false};
        }
        return {insert_new(key, hash, Value(std::forward<V>(value))), true};
    }

    size_type erase(std::string_view key) noexcept;
    iterator erase(const_iterator position) noexcept;
    iterator erase(iterator position) noexcept { return erase(const_iterator(position)); }
    std::optional<std::pair<std::string, Value>> extract(std::string_view key);
    void clear() noexcept;
    void swap(DictEntries& other) noexcept;
    // Moves in every entry of source whose key this table lacks.
    void merge(DictEntries& source);
    void rehash(size_type buckets);
    void reserve(size_type entries);

    std::uint64_t stamp() const noexcept { return stamp_; }

    // Calls f on every value, page by page: marking reads them in memory
    // order instead of the walk's. Erased entries hold nil.
    template <class F>
    void for_each_value(F&& f) const {
        for (Page* p = pages_; p; p = p->older) {
            Slot* const slots = p->slots();
            for (std::uint32_t i = 0; i < p->used; ++i) f(slots[i].kv.second);
        }
    }

private:
    static constexpr std::uint32_t kFirstPage = 4;
    static constexpr std::uint32_t kAhead = 8;  // log entries fetched ahead

    static std::uint64_t next_stamp() noexcept {
        static std::atomic<std::uint64_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed);
    }
    void renew() noexcept { stamp_ = next_stamp(); }

    // The one bucket a table has before its first entry: never written.
    static Bucket* no_buckets() noexcept {
        static Bucket none{nullptr, 0, 0};
        return &none;
    }
    static std::size_t page_bytes(std::size_t capacity) noexcept { return sizeof(Page) + capacity * sizeof(Slot); }
    static Bucket* allocate_buckets(size_type count);

    // Puts s at the front of bucket b's chain; a bucket that had none
    // begins a run, at the log's end. The log has room (make_log_room).
    void link_front(std::size_t b, Slot* s) noexcept {
        Bucket& bucket = buckets_[b];
        s->next = bucket.first;
        bucket.first = s;
        if (s->next) {
            bucket.tag = tag_of(s->hash);
            return;
        }
        bucket.tag = tag_of(s->hash) | kAlone;
        bucket.seq = log_size_;
        log_[log_size_++] = static_cast<std::uint32_t>(b);
        ++runs_;
    }
    void make_log_room();
    void compact_log() noexcept;
    void unlink(std::size_t b, Slot* before, Slot* s) noexcept;

    // A slot holding key and value, on no chain yet.
    template <class V>
    Slot* new_slot(std::string_view key, V&& value) {
        Slot* s = free_;
        if (s) {
            std::destroy_at(&s->kv);
            try {
                std::construct_at(&s->kv, std::piecewise_construct, std::forward_as_tuple(key),
                                  std::forward_as_tuple(std::forward<V>(value)));
            } catch (...) {
                std::construct_at(&s->kv);
                throw;
            }
            free_ = s->next;
        } else {
            if (!pages_ || pages_->used == pages_->capacity) add_page(0);
            s = pages_->slots() + pages_->used;
            std::construct_at(&s->kv, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<V>(value)));
            ++pages_->used;
        }
        if (s->kv.first.capacity() > kLocalKeyBytes) ++long_keys_;
        return s;
    }
    // Empties slot s and puts it on the free list.
    void drop_slot(Slot* s) noexcept {
        if (s->kv.first.capacity() > kLocalKeyBytes) --long_keys_;
        std::destroy_at(&s->kv);
        std::construct_at(&s->kv);
        s->next = free_;
        free_ = s;
    }
    void add_page(size_type at_least);
    iterator insert_new(std::string_view key, std::size_t hash, Value value, size_type coming = 1);
    void rehash_to(size_type count);
    void release() noexcept;
    void take(DictEntries& other) noexcept;

    // What a string holds in place; a longer key owns memory its slot must
    // give back.
    static inline const std::size_t kLocalKeyBytes = std::string().capacity();

    Bucket* buckets_ = no_buckets();
    size_type bucket_count_ = 1;
    size_type size_ = 0;
    std::__detail::_Prime_rehash_policy policy_;
    std::uint32_t* log_ = nullptr;  // bucket numbers, in the order their runs began
    std::uint32_t log_size_ = 0;
    std::uint32_t log_capacity_ = 0;
    std::uint32_t runs_ = 0;  // buckets holding entries
    std::uint32_t long_keys_ = 0;  // keys that own memory
    std::uint32_t generation_ = 0;  // counts the bucket arrays and logs rewritten
    Slot* free_ = nullptr;
    Page* pages_ = nullptr;
    std::uint64_t stamp_ = next_stamp();
};

// The name the interpreter's caches use for the table.
using DictEntriesMap = DictEntries;
