/*
 * Keeps a single byte table of CIE and FDE pairs and hands it to the unwinder as a whole, so each
 * change withdraws the old table and registers the new one. Adding builds the longer table aside
 * and swaps it in; removing finds a pair by its code address and erases it in place. One mutex
 * covers the table and its flag.
 */
#include "jit/unwind_registry.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "jit/unwind_cfi.h"
#include "platform/exec_memory.h"

namespace {

// The table: one CIE + FDE pair per block, then a zero word. Registered
// exactly while it holds a pair.
struct Registry {
    std::mutex lock;
    std::vector<std::uint8_t> table;
    bool registered = false;
};

// Never destroyed: blocks may be released during static destruction.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

std::uint32_t read32(const std::vector<std::uint8_t>& t, std::size_t at) noexcept {
    std::uint32_t v;
    std::memcpy(&v, t.data() + at, sizeof v);
    return v;
}

}  // namespace

void unwind_registry_add(const std::uint8_t* code, std::uint64_t code_size, const Win64UnwindSpec& spec) {
    const std::vector<std::uint8_t> pair =
        encode_unwind_cfi(spec, reinterpret_cast<std::uintptr_t>(code), code_size);
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Built aside, so running out of memory leaves the registered table alone.
    std::vector<std::uint8_t> next;
    // Drops the old zero word, so the new pair takes its place: a 56-byte pair leaves a 60-byte
    // table, of which 56 bytes are kept.
    const std::size_t kept = r.table.empty() ? 0 : r.table.size() - 4;
    next.reserve(kept + pair.size() + 4);
    next.insert(next.end(), r.table.begin(), r.table.begin() + static_cast<std::ptrdiff_t>(kept));
    next.insert(next.end(), pair.begin(), pair.end());
    next.insert(next.end(), 4, 0);
    // Must precede the swap: the old buffer passes to `next` and is freed on return.
    if (r.registered) zevo_unwind_deregister(r.table.data());
    r.table.swap(next);
    zevo_unwind_register(r.table.data());
    r.registered = true;
}

void unwind_registry_remove(const std::uint8_t* code) noexcept {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(code));
    std::size_t at = 0;
    while (at + 4 <= r.table.size() && read32(r.table, at) != 0) {
        // A length field does not count its own 4 bytes, so a CIE of length 20 puts its FDE at
        // `at` + 24.
        const std::size_t fde = at + 4 + read32(r.table, at);
        const std::size_t next = fde + 4 + read32(r.table, fde);
        std::uint64_t begin;
        // The code address follows the FDE's length and CIE offset, 4 bytes each.
        std::memcpy(&begin, r.table.data() + fde + 8, sizeof begin);
        if (begin == address) {
            // Erasing shifts later pairs down, which must not happen in a registered table.
            zevo_unwind_deregister(r.table.data());
            r.registered = false;
            // Erasing never reallocates, so this cannot fail.
            r.table.erase(r.table.begin() + static_cast<std::ptrdiff_t>(at),
                          r.table.begin() + static_cast<std::ptrdiff_t>(next));
            if (r.table.size() > 4) {
                zevo_unwind_register(r.table.data());
                r.registered = true;
            } else {
                r.table.clear();
            }
            return;
        }
        at = next;
    }
}
