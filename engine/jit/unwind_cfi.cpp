#include "jit/unwind_cfi.h"

#include <algorithm>

namespace {

// DWARF numbers of the general registers, indexed by our (hardware) numbers.
constexpr std::uint8_t kDwarfReg[16] = {0, 2, 1, 3, 7, 6, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint8_t kDwarfRsp = 7;
constexpr std::uint8_t kDwarfReturnAddress = 16;

constexpr std::uint8_t kCfaAdvanceLoc = 0x40;
constexpr std::uint8_t kCfaOffset = 0x80;
constexpr std::uint8_t kCfaAdvanceLoc1 = 0x02;
constexpr std::uint8_t kCfaDefCfa = 0x0c;
constexpr std::uint8_t kCfaDefCfaOffset = 0x0e;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_uleb(std::vector<std::uint8_t>& out, std::uint64_t v) {
    do {
        std::uint8_t byte = v & 0x7f;
        v >>= 7;
        if (v != 0) byte |= 0x80;
        out.push_back(byte);
    } while (v != 0);
}

// Pads an entry that starts at `start` (its length field) to a multiple of 8
// with DW_CFA_nop and fills in the length.
void close_entry(std::vector<std::uint8_t>& out, std::size_t start) {
    while ((out.size() - start) % 8 != 0) out.push_back(0);
    const auto length = static_cast<std::uint32_t>(out.size() - start - 4);
    for (int i = 0; i < 4; ++i) out[start + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> encode_unwind_cfi(const Win64UnwindSpec& spec, std::uint64_t code_address,
                                            std::uint64_t code_size) {
    std::vector<std::uint8_t> out;

    // CIE: no augmentation (addresses are absolute), code factor 1, data
    // factor -8; at entry the CFA is rsp+8 and the return address at CFA-8.
    const std::size_t cie = out.size();
    put32(out, 0);
    put32(out, 0);  // CIE id
    out.insert(out.end(), {1, 0, 1, 0x78, kDwarfReturnAddress});
    out.insert(out.end(), {kCfaDefCfa, kDwarfRsp, 8, static_cast<std::uint8_t>(kCfaOffset | kDwarfReturnAddress), 1});
    close_entry(out, cie);

    const std::size_t fde = out.size();
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(out.size() - cie));  // back to the CIE
    put64(out, code_address);
    put64(out, code_size);

    // The prologue's effects in code order: each push moves the CFA by 8
    // and saves its register there; the allocation moves it by its size.
    struct Step {
        std::uint8_t offset;
        int reg;  // -1 for the allocation
    };
    std::vector<Step> steps;
    for (const Win64UnwindSpec::Push& p : spec.pushes) steps.push_back({p.offset, p.reg});
    if (spec.stack_alloc != 0) steps.push_back({spec.alloc_offset, -1});
    std::sort(steps.begin(), steps.end(), [](const Step& x, const Step& y) { return x.offset < y.offset; });

    std::uint64_t cfa = 8;
    std::uint8_t at = 0;
    for (const Step& s : steps) {
        const std::uint8_t delta = static_cast<std::uint8_t>(s.offset - at);
        if (delta < 0x40) {
            out.push_back(static_cast<std::uint8_t>(kCfaAdvanceLoc | delta));
        } else {
            out.push_back(kCfaAdvanceLoc1);
            out.push_back(delta);
        }
        at = s.offset;
        cfa += s.reg < 0 ? spec.stack_alloc : 8;
        out.push_back(kCfaDefCfaOffset);
        put_uleb(out, cfa);
        if (s.reg >= 0) {
            out.push_back(static_cast<std::uint8_t>(kCfaOffset | kDwarfReg[s.reg & 15]));
            put_uleb(out, cfa / 8);
        }
    }
    close_entry(out, fde);
    return out;
}
