// Array sorting. A script comparator can be inconsistent (`|a, b| true`),
// can change the array it sorts and can collect, so it never reaches
// std::sort: the elements are copied into a rooted scratch array, merge-sorted
// there with every index in bounds, and written back in one step at the end.
// An error inside the comparator leaves the receiver as it was.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vm/gc.h"
#include "vm/builtin_methods_internal.h"

namespace BuiltinMethods {
namespace {

// Bottom-up merge sort of n values from a into b (both n long); returns the
// buffer that holds the result. Takes the right element first only when it
// comes before the left one, so any `before`, however inconsistent, costs at
// most n log n calls and every read stays inside the two buffers.
template <class Before>
Value* merge_sort(Value* a, Value* b, std::size_t n, Before&& before) {
    Value* src = a;
    Value* dst = b;
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) dst[k++] = before(src[j], src[i]) ? src[j++] : src[i++];
            while (i < mid) dst[k++] = src[i++];
            while (j < hi) dst[k++] = src[j++];
        }
        std::swap(src, dst);
    }
    return src;
}

// The default order: a before b exactly when both are numbers and a < b.
bool default_before(Value a, Value b) noexcept { return a.is_num() && b.is_num() && a.as_num() < b.as_num(); }

void sort_default(ArrayElements& elements) {
    // Numbers without NaN form a strict weak order, which std::sort needs;
    // anything else (non-numbers and NaN are unordered against everything,
    // which is not transitive) takes the merge sort.
    const bool plain_numbers = std::all_of(elements.begin(), elements.end(), [](Value v) {
        return v.is_num() && v.as_num() == v.as_num();
    });
    if (plain_numbers) {
        std::sort(elements.begin(), elements.end(), [](Value a, Value b) { return a.as_num() < b.as_num(); });
        return;
    }
    // No script code runs here, so nothing can collect: a plain buffer will do.
    std::vector<Value> buffer(elements.size());
    const Value* sorted = merge_sort(elements.data(), buffer.data(), elements.size(), default_before);
    if (sorted != elements.data()) std::copy(sorted, sorted + elements.size(), elements.begin());
}

}  // namespace

void sort_array(JitVM& vm, GCArray* array, Value comparator, int line) {
    if (!comparator.is_closure()) {
        sort_default(array->elements);
        return;
    }
    const std::size_t n = array->elements.size();
    if (n < 2) return;
    // One rooted scratch array holds the working copy and the merge buffer;
    // while a merge pass runs, its source half holds every element.
    GCArray* scratch = GC::allocate<GCArray>();
    GCNativeRoot keep_scratch(scratch);
    GCNativeRoot keep_array(array);
    scratch->elements.resize(2 * n);
    std::copy(array->elements.begin(), array->elements.end(), scratch->elements.begin());
    Value* a = scratch->elements.data();
    std::vector<Value> argv(2);
    const Value* sorted = merge_sort(a, a + n, n, [&](Value x, Value y) {
        argv[0] = x;
        argv[1] = y;
        return vm.call_callable(comparator, argv, line).truthy();
    });
    // The comparator may have resized the receiver; the result is always the
    // elements it held when the sort began.
    array->elements.assign(sorted, sorted + n);
}

}  // namespace BuiltinMethods
