// The order of an index: rows sorted by their fields on 64-bit keys.
//
// A text is compared 8 bytes at a time: the rows are sorted on the first 8 bytes of the text,
// each run of equal keys on the next 8 bytes, and so on until the texts of a run are equal
// (then their lengths decide, shorter first, nulls before all). Integers are compared by value
// in one pass. A run that is equal on a field goes on to the next field, and one that is equal
// on all fields is put in slot order. No comparison ever goes back to the rows' bytes, and a
// prefix that all the texts share costs one pass over the keys, not one per comparison.

#include "platform/table/Dataset.h"

#include <algorithm>
#include <cstring>

namespace {
struct Keyed {
    quint64 key;
    int slot;
};

// A run of the array still to be ordered: by field fields[field], from byte `from` of its text
// (kLengths: by the texts' lengths), or by slot when field is past the last one.
struct Run {
    size_t lo, hi;
    int field;
    quint32 from;
};
constexpr quint32 kLengths = 0xffffffffu;
} // namespace

void TableStore::sortSlots(std::vector<int>& order, const QList<int>& fields) const {
    const size_t n = order.size();
    if (n < 2)
        return;
    // Kept from sort to sort: a large table's order is rebuilt often, and fresh memory for it
    // each time would cost a page fault per 4 KB.
    static thread_local std::vector<Keyed> scratch;
    if (scratch.size() < n)
        scratch.resize(n);
    const auto keyed = scratch.begin();
    for (size_t i = 0; i < n; ++i)
        keyed[i] = {0, order[i]};
    std::vector<Run> work{{0, n, 0, 0}};
    while (!work.empty()) {
        const Run run = work.back();
        work.pop_back();
        const auto lo = keyed + qsizetype(run.lo), hi = keyed + qsizetype(run.hi);
        if (run.field >= fields.size()) { // equal on every field: insertion order
            std::sort(lo, hi, [](const Keyed& a, const Keyed& b) { return a.slot < b.slot; });
            continue;
        }
        const Column& c = m_cols[size_t(fields.at(run.field))];
        quint64 lowest = ~quint64(0), highest = 0;
        size_t longest = 0; // bytes of the longest text beyond `from`
        for (auto it = lo; it != hi; ++it) {
            quint64 key;
            if (!c.text) { // flipping the sign bit keeps the order; the null sentinel becomes 0
                key = quint64(c.ints[size_t(it->slot)]) ^ (quint64(1) << 63);
            } else {
                const TextRef r = c.refs[size_t(it->slot)];
                if (run.from == kLengths) {
                    key = r.length == kNullLength ? 0 : quint64(r.length) + 1;
                } else if (r.length == kNullLength || r.length <= run.from) {
                    key = 0;
                } else {
                    const quint32 left = r.length - run.from;
                    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data()) +
                                    r.offset + run.from;
                    key = 0;
                    for (quint32 i = 0; i < 8; ++i)
                        key = (key << 8) | (i < left ? p[i] : 0u);
                    longest = std::max<size_t>(longest, left);
                }
            }
            it->key = key;
            lowest = std::min(lowest, key);
            highest = std::max(highest, key);
        }
        if (lowest != highest)
            std::sort(lo, hi, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        // Where a run of equal keys goes next: the next 8 bytes while some text goes on, then
        // the lengths, then the next field.
        const bool textBytes = c.text && run.from != kLengths;
        for (size_t a = run.lo; a < run.hi;) {
            size_t b = a + 1;
            while (b < run.hi && keyed[b].key == keyed[a].key)
                ++b;
            if (b - a > 1) {
                if (!textBytes) {
                    work.push_back({a, b, run.field + 1, 0});
                } else {
                    bool more = false;
                    if (lowest == highest) { // the whole run: known from the pass above
                        more = longest > 8;
                    } else {
                        for (size_t i = a; i < b && !more; ++i) {
                            const quint32 len = c.refs[size_t(keyed[i].slot)].length;
                            more = len != kNullLength && len > run.from + 8;
                        }
                    }
                    work.push_back({a, b, run.field, more ? run.from + 8 : kLengths});
                }
            }
            a = b;
        }
    }
    for (size_t i = 0; i < n; ++i)
        order[i] = keyed[i].slot;
}
