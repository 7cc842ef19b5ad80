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
    try {
        if (grow.first)
            rehash_to(grow.second);
        else
            make_log_room();
    } catch (...) {
        policy_._M_reset(saved);
        drop_slot(s);
        throw;
    }
    s->hash = hash;
    const std::size_t b = hash % bucket_count_;
    link_front(b, s);
    ++size_;
    return {s, buckets_[b].seq, this};
}

// Room for one more run in the log: the runs that ended are dropped from
// it when they are as many as those still there, else it grows.
void DictEntries::make_log_room() {
    if (log_size_ < log_capacity_) return;
    if (log_size_ >= 2 * runs_ + 8) {
        compact_log();
        return;
    }
    const std::size_t capacity = std::max<std::size_t>(8, 2 * std::size_t{log_capacity_});
    if (capacity >= UINT32_MAX) throw std::bad_alloc();
    auto* log = static_cast<std::uint32_t*>(element_store::allocate(capacity * sizeof(std::uint32_t)));
    if (log_size_) std::memcpy(log, log_, log_size_ * sizeof(std::uint32_t));
    if (log_) element_store::deallocate(log_, log_capacity_ * sizeof(std::uint32_t));
    log_ = log;
    log_capacity_ = static_cast<std::uint32_t>(capacity);
}

void DictEntries::compact_log() noexcept {
    std::uint32_t kept = 0;
    for (std::uint32_t p = 0; p < log_size_; ++p) {
        if (!live(p)) continue;
        buckets_[log_[p]].seq = kept;
        log_[kept++] = log_[p];
    }
    log_size_ = kept;
    ++generation_;
}

// Replays the entries, in their order, into `count` new buckets, as the
// map's rehash does. The log names the runs in memory order, so their
// buckets and first entries are fetched a few runs ahead of use.
void DictEntries::rehash_to(size_type count) {
    // Every entry may begin a run of its own.
    const std::size_t capacity = std::max<std::size_t>(8, size_ + 1 + size_ / 2);
    if (capacity >= UINT32_MAX) throw std::bad_alloc();
    Bucket* fresh = allocate_buckets(count);
    std::uint32_t* log;
    try {
        log = static_cast<std::uint32_t*>(element_store::allocate(capacity * sizeof(std::uint32_t)));
    } catch (...) {
        element_store::deallocate(fresh, count * sizeof(Bucket));
        throw;
    }
    Bucket* const old = buckets_;
    std::uint32_t* const old_log = log_;
    const std::uint32_t old_size = log_size_;
    const size_type old_count = bucket_count_;
    const std::uint32_t old_capacity = log_capacity_;
    buckets_ = fresh;
    bucket_count_ = count;
    log_ = log;
    log_size_ = 0;
    log_capacity_ = static_cast<std::uint32_t>(capacity);
    runs_ = 0;
    for (std::uint32_t p = old_size; p-- > 0;) {
        if (p >= 2 * kAhead) __builtin_prefetch(&old[old_log[p - 2 * kAhead]]);
        if (p >= kAhead) __builtin_prefetch(old[old_log[p - kAhead]].first);
        const Bucket& run = old[old_log[p]];
        if (!run.first || run.seq != p) continue;
        for (Slot* s = run.first; s;) {
            Slot* next = s->next;
            link_front(s->hash % count, s);
            s = next;
        }
    }
    if (old != no_buckets()) element_store::deallocate(old, old_count * sizeof(Bucket));
    if (old_log) element_store::deallocate(old_log, old_capacity * sizeof(std::uint32_t));
    ++generation_;
}

// Takes entry s (after `before` in bucket b's chain, or first) off its
// chain; a bucket left empty ends its run (its log entry stays, stale).
void DictEntries::unlink(std::size_t b, Slot* before, Slot* s) noexcept {
    Bucket& bucket = buckets_[b];
    if (before) {
        before->next = s->next;
    } else {
        bucket.first = s->next;
        if (!bucket.first) {
            --runs_;
            return;
        }
    }
    bucket.tag = tag_of(bucket.first->hash) | (bucket.first->next ? 0 : kAlone);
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
    if (log_) element_store::deallocate(log_, log_capacity_ * sizeof(std::uint32_t));
    log_ = nullptr;
    log_size_ = log_capacity_ = runs_ = 0;
}

// Steals other's entries; other is left as a new table is (as a map moved
// from is), with a stamp of its own.
void DictEntries::take(DictEntries& other) noexcept {
    buckets_ = other.buckets_;
    bucket_count_ = other.bucket_count_;
    size_ = other.size_;
    policy_ = other.policy_;
    log_ = other.log_;
    log_size_ = other.log_size_;
    log_capacity_ = other.log_capacity_;
    runs_ = other.runs_;
    long_keys_ = other.long_keys_;
    free_ = other.free_;
    pages_ = other.pages_;
    other.buckets_ = no_buckets();
    other.bucket_count_ = 1;
    other.size_ = 0;
    other.policy_._M_reset();
    other.log_ = nullptr;
    other.log_size_ = other.log_capacity_ = other.runs_ = 0;
    other.long_keys_ = 0;
    other.free_ = nullptr;
    other.pages_ = nullptr;
    ++generation_;
    ++other.generation_;
    other.renew();
}

// The same buckets, policy and order as other: its runs that still hold
// entries, begun in the same order.
DictEntries::DictEntries(const DictEntries& other) : bucket_count_(other.bucket_count_), policy_(other.policy_) {
    if (other.buckets_ == no_buckets()) {
        bucket_count_ = 1;
        return;
    }
    try {
        buckets_ = allocate_buckets(bucket_count_);
        const std::size_t capacity = std::max<std::uint32_t>(8, other.runs_);
        log_ = static_cast<std::uint32_t*>(element_store::allocate(capacity * sizeof(std::uint32_t)));
        log_capacity_ = static_cast<std::uint32_t>(capacity);
        if (other.size_) add_page(other.size_);
        for (std::uint32_t p = 0; p < other.log_size_; ++p) {
            if (!other.live(p)) continue;
            const std::uint32_t b = other.log_[p];
            Bucket& bucket = buckets_[b];
            Slot* last = nullptr;
            for (const Slot* o = other.buckets_[b].first; o; o = o->next) {
                Slot* s = new_slot(o->kv.first, o->kv.second);
                s->hash = o->hash;
                s->next = nullptr;
                if (last)
                    last->next = s;
                else
                    bucket.first = s;
                last = s;
                ++size_;
            }
            bucket.tag = other.buckets_[b].tag;
            bucket.seq = log_size_;
            log_[log_size_++] = b;
            ++runs_;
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
    const std::size_t b = s->hash % bucket_count_;
    iterator next;
    next.slot_ = s;
    next.table_ = this;
    next.at_ = position.at_;
    next.generation_ = position.generation_;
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
}

void DictEntries::swap(DictEntries& other) noexcept {
    renew();
    other.renew();
    std::swap(buckets_, other.buckets_);
    std::swap(bucket_count_, other.bucket_count_);
    std::swap(size_, other.size_);
    std::swap(policy_, other.policy_);
    std::swap(log_, other.log_);
    std::swap(log_size_, other.log_size_);
    std::swap(log_capacity_, other.log_capacity_);
    std::swap(runs_, other.runs_);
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
