#include "vm/dict_entries.h"

#include <algorithm>
#include <stdexcept>

DictEntries::Bucket* DictEntries::allocate_buckets(size_type count) {
    // Bucket numbers are kept in 32 bits; a table that large could not be
    // allocated anyway.
    if (count >= UINT32_MAX || count > SIZE_MAX / sizeof(Bucket)) throw std::bad_alloc();
    auto* buckets = static_cast<Bucket*>(element_store::allocate(count * sizeof(Bucket)));
    std::memset(static_cast<void*>(buckets), 0, count * sizeof(Bucket));
    return buckets;
}

void DictEntries::add_page(size_type at_least) {
    // Each page as large as all before it: the entries' room doubles.
    std::size_t capacity = pages_ ? 0 : kFirstPage;
    for (Page* p = pages_; p; p = p->older) capacity += p->capacity;
    capacity = std::max<std::size_t>(capacity, at_least);
    if (capacity >= UINT32_MAX || capacity > (SIZE_MAX - sizeof(Page)) / sizeof(Slot)) throw std::bad_alloc();
    auto* page = static_cast<Page*>(element_store::allocate(page_bytes(capacity)));
    page->older = pages_;
    page->capacity = static_cast<std::uint32_t>(capacity);
    page->used = 0;
    pages_ = page;
}

// The map's insertion of a new node: the growth its policy asks for first
// (for `coming` entries on their way), then the node at its bucket's front.
DictEntries::iterator DictEntries::insert_new(std::string_view key, std::size_t hash, Value value, size_type coming) {
    Slot* s = new_slot(key, value);
    // The policy's own first test, without the call.
    const auto saved = policy_._M_state();
    const auto grow = size_ + coming > saved ? policy_._M_need_rehash(bucket_count_, size_, coming)
                                             : std::pair<bool, std::size_t>(false, 0);
    if (grow.first) {
        try {
            rehash_to(grow.second);
        } catch (...) {
            policy_._M_reset(saved);
            drop_slot(s);
            throw;
        }
    }
    s->hash = hash;
    const std::size_t b = hash % bucket_count_;
    link_front(buckets_, head_, b, s);
    ++size_;
    return {s, b, this};
}

// Replays the entries, in their order, into `count` new buckets, as the
// map's rehash does. The old buckets lead from one run to the next by
// themselves, so they are read a few runs ahead of the entries, whose
// misses then overlap instead of following one another.
void DictEntries::rehash_to(size_type count) {
    Bucket* fresh = allocate_buckets(count);
    constexpr std::uint32_t kAhead = 8;
    std::uint32_t head = 0;
    auto replay = [&](Slot* s) {
        while (s) {
            Slot* next = s->next;
            link_front(fresh, head, s->hash % count, s);
            s = next;
        }
    };
    // The first entries of the runs read ahead, oldest at `at`.
    Slot* runs[kAhead];
    std::uint32_t waiting = 0;
    std::uint32_t at = 0;
    for (std::uint32_t g = head_; g;) {
        const Bucket& old = buckets_[g - 1];
        g = old.next;
        __builtin_prefetch(old.first);
        if (waiting < kAhead) {
            runs[waiting++] = old.first;
            continue;
        }
        replay(runs[at]);
        runs[at] = old.first;
        at = (at + 1) % kAhead;
    }
    for (; waiting; --waiting, at = (at + 1) % kAhead) replay(runs[at]);
    if (buckets_ != no_buckets()) element_store::deallocate(buckets_, bucket_count_ * sizeof(Bucket));
    buckets_ = fresh;
    bucket_count_ = count;
    head_ = head;
    ++generation_;
}

// Takes entry s (after `before` in bucket b's chain, or first) off its
// chain, and the bucket off the list once its chain is empty.
void DictEntries::unlink(std::size_t b, Slot* before, Slot* s) noexcept {
    Bucket& bucket = buckets_[b];
    if (before) {
        before->next = s->next;
        return;
    }
    bucket.first = s->next;
    if (bucket.first) return;
    if (bucket.prev)
        buckets_[bucket.prev - 1].next = bucket.next;
    else
        head_ = bucket.next;
    if (bucket.next) buckets_[bucket.next - 1].prev = bucket.prev;
}

// Keys that own no memory need no destructor: their pages go as they are.
void DictEntries::release() noexcept {
    for (Page* p = pages_; p;) {
        Page* older = p->older;
        if (long_keys_ != 0)
            for (std::uint32_t i = 0; i < p->used; ++i) std::destroy_at(&p->slots()[i].kv);
        element_store::deallocate(p, page_bytes(p->capacity));
        p = older;
    }
    pages_ = nullptr;
    free_ = nullptr;
    long_keys_ = 0;
    if (buckets_ != no_buckets()) element_store::deallocate(buckets_, bucket_count_ * sizeof(Bucket));
    buckets_ = no_buckets();
}

// Steals other's entries; other is left as a new table is (as a map moved
// from is), with a stamp of its own.
void DictEntries::take(DictEntries& other) noexcept {
    buckets_ = other.buckets_;
    bucket_count_ = other.bucket_count_;
    size_ = other.size_;
    policy_ = other.policy_;
    head_ = other.head_;
    long_keys_ = other.long_keys_;
    free_ = other.free_;
    pages_ = other.pages_;
    other.buckets_ = no_buckets();
    other.bucket_count_ = 1;
    other.size_ = 0;
    other.policy_._M_reset();
    other.head_ = 0;
    other.long_keys_ = 0;
    other.free_ = nullptr;
    other.pages_ = nullptr;
    ++generation_;
    ++other.generation_;
    other.renew();
}

// The same buckets, policy and order as other.
DictEntries::DictEntries(const DictEntries& other) : bucket_count_(other.bucket_count_), policy_(other.policy_) {
    if (other.buckets_ == no_buckets()) {
        bucket_count_ = 1;
        return;
    }
    try {
        buckets_ = allocate_buckets(bucket_count_);
        if (other.size_) add_page(other.size_);
        std::uint32_t tail = 0;
        for (std::uint32_t g = other.head_; g; g = other.buckets_[g - 1].next) {
            Bucket& bucket = buckets_[g - 1];
            Slot* last = nullptr;
            for (const Slot* o = other.buckets_[g - 1].first; o; o = o->next) {
                Slot* s = new_slot(o->kv.first, o->kv.second);
                s->hash = o->hash;
                s->next = nullptr;
                if (last) {
                    last->next = s;
                } else {
                    bucket.first = s;
                    bucket.prev = tail;
                    bucket.next = 0;
                    if (tail)
                        buckets_[tail - 1].next = g;
                    else
                        head_ = g;
                    tail = g;
                }
                last = s;
                ++size_;
            }
        }
    } catch (...) {
        release();
        throw;
    }
}

DictEntries& DictEntries::operator=(const DictEntries& other) {
    if (this != &other) {
        DictEntries copy(other);
        release();
        take(copy);
    }
    renew();
    return *this;
}

// As the map does: emptied, grown for the list when too small, then each
// entry added in turn.
DictEntries& DictEntries::operator=(std::initializer_list<value_type> list) {
    clear();
    const size_type wanted = policy_._M_bkt_for_elements(list.size());
    if (bucket_count_ < wanted) rehash(wanted);
    for (const value_type& kv : list) emplace(kv.first, kv.second);
    return *this;
}

Value& DictEntries::at(std::string_view key) {
    const iterator it = find(key);
    if (it == end()) throw std::out_of_range("dictionary key");
    return it->second;
}

DictEntries::size_type DictEntries::erase(std::string_view key) noexcept {
    renew();
    const std::size_t hash = DictKeyHash{}(key);
    const std::size_t b = hash % bucket_count_;
    Slot* before = nullptr;
    for (Slot* s = buckets_[b].first; s; before = s, s = s->next) {
        if (s->hash == hash && DictKeyEqual{}(s->kv.first, key)) {
            unlink(b, before, s);
            drop_slot(s);
            --size_;
            return 1;
        }
    }
    return 0;
}

DictEntries::iterator DictEntries::erase(const_iterator position) noexcept {
    renew();
    Slot* s = position.slot_;
    const std::size_t b = position.bucket_;
    iterator next(s, b, this);
    ++next;
    Slot* before = nullptr;
    for (Slot* p = buckets_[b].first; p != s; p = p->next) before = p;
    unlink(b, before, s);
    drop_slot(s);
    --size_;
    return next;
}

std::optional<std::pair<std::string, Value>> DictEntries::extract(std::string_view key) {
    renew();
    const iterator it = find(key);
    if (it == end()) return std::nullopt;
    std::optional<std::pair<std::string, Value>> out(std::in_place, it->first, it->second);
    erase(it);
    return out;
}

void DictEntries::clear() noexcept {
    renew();
    Bucket* buckets = buckets_;
    const size_type count = bucket_count_;
    buckets_ = no_buckets();
    release();
    buckets_ = buckets;
    if (buckets_ != no_buckets()) std::memset(static_cast<void*>(buckets_), 0, count * sizeof(Bucket));
    size_ = 0;
    head_ = 0;
}

void DictEntries::swap(DictEntries& other) noexcept {
    renew();
    other.renew();
    std::swap(buckets_, other.buckets_);
    std::swap(bucket_count_, other.bucket_count_);
    std::swap(size_, other.size_);
    std::swap(policy_, other.policy_);
    std::swap(head_, other.head_);
    std::swap(long_keys_, other.long_keys_);
    std::swap(free_, other.free_);
    std::swap(pages_, other.pages_);
    ++generation_;
    ++other.generation_;
}

// As the map's merge: source's entries in its order, growth planned for all
// of them until one is taken.
void DictEntries::merge(DictEntries& source) {
    source.renew();
    if (&source == this) return;
    size_type coming = source.size();
    for (iterator it = source.begin(); it != source.end();) {
        const iterator here = it++;
        const std::size_t hash = here.slot_->hash;
        if (find(here->first, hash) == end()) {
            insert_new(here->first, hash, here->second, coming);
            source.erase(here);
            coming = 1;
        } else if (coming != 1) {
            --coming;
        }
    }
}

void DictEntries::rehash(size_type buckets) {
    const auto saved = policy_._M_state();
    buckets = std::max(policy_._M_bkt_for_elements(size_ + 1), buckets);
    buckets = policy_._M_next_bkt(buckets);
    if (buckets == bucket_count_) {
        policy_._M_reset(saved);
        return;
    }
    try {
        rehash_to(buckets);
    } catch (...) {
        policy_._M_reset(saved);
        throw;
    }
}

void DictEntries::reserve(size_type entries) {
    rehash(policy_._M_bkt_for_elements(entries));
    std::size_t room = 0;
    for (Page* p = pages_; p; p = p->older) room += p->capacity - p->used;
    if (entries > size_ + room) add_page(entries - size_ - room);
}
