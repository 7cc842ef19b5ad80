// The entries of a dictionary: a map from key text to value that carries a
// stamp. The interpreter's field sites remember where a key's value lives
// in a dictionary (the map's nodes never move while their entry exists);
// the stamp tells them whether that is still so. A new map gets a stamp no
// map had before, and everything that can drop an entry (erase, clear,
// assignment, swap, extract, merge) renews it. Inserting keeps it: nodes
// stay where they are when the table grows.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

#include "vm/element_store.h"
#include "vm/value.h"

using DictEntriesMap = std::unordered_map<std::string, Value, std::hash<std::string>, std::equal_to<std::string>,
                                          ElementAllocator<std::pair<const std::string, Value>>>;

// Nodes and buckets live in the element stores.
class DictEntries : public DictEntriesMap {
    using Base = DictEntriesMap;

public:
    DictEntries() = default;
    DictEntries(std::initializer_list<value_type> list) : Base(list) {}
    DictEntries(const DictEntries& other) : Base(other) {}
    DictEntries(DictEntries&& other) noexcept : Base(std::move(other)) { other.renew(); }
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

private:
    static std::uint64_t next_stamp() noexcept {
        static std::atomic<std::uint64_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed);
    }
    void renew() noexcept { stamp_ = next_stamp(); }

    std::uint64_t stamp_ = next_stamp();
};
