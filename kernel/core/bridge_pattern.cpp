// Bridge patterns: interned, use-counted records in a process-wide hash, the
// caller-owned work record they expand into, and the rules that carry gaps
// from one line to another. Records come in four sizes by their number of
// stored values and are recycled through a free list per size.

#include "kernel/core/bridge_pattern.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float bridge_tol = 0.005f;
constexpr int size_limits[4] = {2, 5, 15, 840};

zbridgepattern* buckets[bridge_hash_buckets];
zbridgepattern* free_lists[4];
int live_records = 0;

// Number of stored bridge positions: all for kind 3, the offset for kind 2.
int stored_bridges(int kind, int count)
{
    if (kind == 3)
        return count;
    if (kind == 2)
        return count > 0 ? 1 : 0;
    return 0;
}

int value_total(int kind, int count, int nicks, int per_width)
{
    int n = nicks + stored_bridges(kind, count);
    return per_width ? 2 * n : n;
}

int size_class_of(int values)
{
    for (int i = 0; i < 4; ++i)
        if (values <= size_limits[i])
            return i;
    return -1;
}

// Values beyond +-1e12 (and infinities from outside data) all hash alike,
// so that no product of the bucket rule can overflow.
long v100(float x)
{
    double v = static_cast<double>(x) * 100.0 + 0.005;
    if (!(v > -1e14))
        v = -1e14;
    if (v > 1e14)
        v = 1e14;
    return static_cast<long>(v);
}

// Folds one number into a running hash.
uint64_t hash_fold(uint64_t h, long v)
{
    return h ^ (static_cast<uint64_t>(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// The bucket rule over the numbers of a pattern, shared by both layouts:
// the header numbers and every stored value at 1/100 resolution, mixed so
// that patterns that differ in any of them spread over the whole table.
int hash_numbers(int kind, int side, int count, int nicks, int per_width, float width,
                 float width2, const float* nick_pos, const float* nick_w, const float* br_pos,
                 const float* br_w, int nb)
{
    uint64_t h = 0;
    h = hash_fold(h, kind);
    h = hash_fold(h, side);
    h = hash_fold(h, count);
    h = hash_fold(h, nicks);
    h = hash_fold(h, per_width ? 0 : v100(width));
    h = hash_fold(h, per_width ? 0 : v100(width2));
    for (int i = 0; i < nicks; ++i) {
        h = hash_fold(h, v100(nick_pos[i]));
        if (per_width)
            h = hash_fold(h, v100(nick_w[i]));
    }
    for (int i = 0; i < nb; ++i) {
        h = hash_fold(h, v100(br_pos[i]));
        if (per_width)
            h = hash_fold(h, v100(br_w[i]));
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<int>(h % static_cast<uint64_t>(bridge_hash_buckets));
}

// Views of the stored values of a record.
struct rec_view {
    float* nick_pos;
    float* br_pos;
    float* nick_w;
    float* br_w;
    int nb;
};

rec_view view_of(const zbridgepattern* r)
{
    rec_view v;
    v.nb = stored_bridges(r->kind, r->count);
    float* base = const_cast<float*>(r->vals);
    v.nick_pos = base;
    v.br_pos = base + r->value_count;
    if (r->per_width) {
        v.nick_w = v.br_pos + v.nb;
        v.br_w = v.nick_w + r->value_count;
    } else {
        v.nick_w = nullptr;
        v.br_w = nullptr;
    }
    return v;
}

bool close(float a, float b)
{
    return std::fabs(a - b) < bridge_tol;
}

bool record_matches(const zbridgepattern* r, const zbridgework* w)
{
    if (r->kind != w->kind || r->side != w->side || r->count != w->count ||
        r->value_count != w->value_count || r->flip != w->flip ||
        r->per_width != static_cast<int16_t>(w->per_width != 0))
        return false;
    if (!w->per_width && (!close(r->width, w->width) || !close(r->width2, w->width2)))
        return false;
    rec_view v = view_of(r);
    for (int i = 0; i < r->value_count; ++i)
        if (!close(v.nick_pos[i], w->values[i]))
            return false;
    for (int i = 0; i < v.nb; ++i)
        if (!close(v.br_pos[i], w->pos[i]))
            return false;
    if (w->per_width) {
        for (int i = 0; i < r->value_count; ++i)
            if (!close(v.nick_w[i], w->value_widths[i]))
                return false;
        for (int i = 0; i < v.nb; ++i)
            if (!close(v.br_w[i], w->widths[i]))
                return false;
    }
    return true;
}

void attach(zitem* item, zbridgepattern* rec, int kind)
{
    zlineitem* l = item_as_line(item);
    l->bridges = rec;
    l->relayout = static_cast<uint8_t>(kind);
}

}  // namespace

// Called once at start-up; a later call (a new kernel start) returns what
// the hash and the free lists held to the heap before emptying them.
void bridge_pattern_hash_init()
{
    // live_records counts the records in the buckets: with none (always at
    // start-up) the half-megabyte table is not read page by page.
    for (zbridgepattern*& b : buckets) {
        if (live_records == 0)
            break;
        while (b != nullptr) {
            zbridgepattern* next = b->link;
            std::free(b);
            b = next;
            --live_records;
        }
    }
    for (zbridgepattern*& f : free_lists) {
        while (f != nullptr) {
            zbridgepattern* next = f->link;
            std::free(f);
            f = next;
        }
    }
    live_records = 0;
}

void bridge_hash_clear()
{
    bridge_pattern_hash_init();
}

int bridge_pattern_live_count()
{
    return live_records;
}

int bridge_pattern_hash(const void* rec, int layout)
{
    if (layout == 1) {
        const zbridgework* w = static_cast<const zbridgework*>(rec);
        return hash_numbers(w->kind, w->side, w->count, w->value_count, w->per_width != 0,
                            w->width, w->width2, w->values, w->value_widths, w->pos, w->widths,
                            stored_bridges(w->kind, w->count));
    }
    const zbridgepattern* r = static_cast<const zbridgepattern*>(rec);
    rec_view v = view_of(r);
    return hash_numbers(r->kind, r->side, r->count, r->value_count, r->per_width, r->width,
                        r->width2, v.nick_pos, v.nick_w, v.br_pos, v.br_w, v.nb);
}

zbridgepattern* bridge_pattern_alloc(int kind, int count, int value_count, int per_width)
{
    int cls = size_class_of(value_total(kind, count, value_count, per_width));
    if (cls < 0)
        return nullptr;
    zbridgepattern* r = free_lists[cls];
    if (r != nullptr) {
        free_lists[cls] = r->link;
    } else {
        size_t bytes = sizeof(zbridgepattern) + sizeof(float) * (size_limits[cls] - 1);
        r = static_cast<zbridgepattern*>(std::calloc(1, bytes));
        if (r == nullptr)
            return nullptr;
    }
    r->kind = static_cast<int16_t>(kind);
    r->side = 0;
    r->count = static_cast<int16_t>(count);
    r->value_count = static_cast<int16_t>(value_count);
    r->flip = 0;
    r->per_width = static_cast<int16_t>(per_width != 0);
    r->use_count = 1;
    r->width = 0.0f;
    r->width2 = 0.0f;
    r->link = nullptr;
    r->size_class = static_cast<int16_t>(cls);
    return r;
}

void bridge_pattern_release(zbridgepattern* rec)
{
    if (rec == nullptr)
        return;
    int b = bridge_pattern_hash(rec, 0);
    zbridgepattern** link = &buckets[b];
    bool found = false;
    while (*link != nullptr) {
        if (*link == rec) {
            *link = rec->link;
            found = true;
            break;
        }
        link = &(*link)->link;
    }
    if (!found) {
        // Defensive: a record whose numbers changed would sit in another bucket.
        for (zbridgepattern*& head : buckets) {
            for (zbridgepattern** l = &head; *l != nullptr; l = &(*l)->link) {
                if (*l == rec) {
                    *l = rec->link;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    if (found)
        --live_records;
    rec->use_count = 0;
    rec->link = free_lists[rec->size_class];
    free_lists[rec->size_class] = rec;
}

void bridge_pattern_ref(zbridgepattern* rec)
{
    if (rec != nullptr)
        ++rec->use_count;
}

void bridge_pattern_unref(zbridgepattern* rec)
{
    if (rec == nullptr)
        return;
    if (--rec->use_count <= 0)
        bridge_pattern_release(rec);
}

void bridge_work_widths_normalise(zbridgework* w)
{
    if (!w->per_width)
        return;
    bool differ = false;
    if (w->kind == 3) {
        if (w->count <= 0) {
            w->kind = 0;
            w->width = 0.0f;
        } else {
            float kept = w->widths[0];
            for (int i = 1; i < w->count && i < bridge_max; ++i) {
                if (std::fabs(w->widths[i] - kept) > bridge_tol) {
                    differ = true;
                    if (w->widths[i] > kept)
                        kept = w->widths[i];
                }
            }
            w->width = kept;
        }
    }
    float kept = w->value_count > 0 ? w->value_widths[0] : 0.0f;
    for (int i = 1; i < w->value_count && i < nick_max; ++i) {
        if (std::fabs(w->value_widths[i] - kept) > bridge_tol) {
            differ = true;
            kept = w->value_widths[i];
        }
    }
    w->width2 = kept;
    w->per_width = differ ? 1 : 0;
}

zbridgepattern* bridge_pattern_intern(zbridgework* w, zitem* item)
{
    // Counts out of range (a damaged file) are refused before anything
    // changes, rather than read past the arrays.
    if (w != nullptr &&
        (w->count < 0 || w->count > bridge_max || w->value_count < 0 || w->value_count > nick_max)) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    if (item != nullptr) {
        if (item->kind != TLINE)
            return nullptr;
        zlineitem* l = item_as_line(item);
        zbridgepattern* old = l->bridges;
        l->bridges = nullptr;
        l->relayout = static_cast<uint8_t>(w != nullptr ? w->kind : 0);
        bridge_pattern_unref(old);
    }
    if (w == nullptr)
        return nullptr;
    bool has_bridges = !(w->kind == 0 || w->kind >= 4 || w->count == 0 || w->width < bridge_tol);
    if (!has_bridges && w->value_count == 0)
        return nullptr;
    if (w->per_width)
        bridge_work_widths_normalise(w);
    int b = bridge_pattern_hash(w, 1);
    for (zbridgepattern* r = buckets[b]; r != nullptr; r = r->link) {
        if (record_matches(r, w)) {
            if (item != nullptr) {
                ++r->use_count;
                attach(item, r, w->kind);
            }
            return r;
        }
    }
    zbridgepattern* r = bridge_pattern_alloc(w->kind, w->count, w->value_count, w->per_width);
    if (r == nullptr)
        return nullptr;
    r->side = w->side;
    r->flip = w->flip;
    r->width = w->width;
    r->width2 = w->width2;
    rec_view v = view_of(r);
    for (int i = 0; i < r->value_count; ++i)
        v.nick_pos[i] = w->values[i];
    for (int i = 0; i < v.nb; ++i)
        v.br_pos[i] = w->pos[i];
    if (r->per_width) {
        for (int i = 0; i < r->value_count; ++i)
            v.nick_w[i] = w->value_widths[i];
        for (int i = 0; i < v.nb; ++i)
            v.br_w[i] = w->widths[i];
    }
    r->use_count = item != nullptr ? 1 : 0;
    r->link = buckets[b];
    buckets[b] = r;
    ++live_records;
    if (item != nullptr)
        attach(item, r, w->kind);
    return r;
}

zbridgepattern* item_bridge_pattern_set(zbridgework* w, zitem* item)
{
    if (w != nullptr)
        w->per_width = 0;
    return bridge_pattern_intern(w, item);
}

void bridge_pattern_expand(int kind_byte, const zbridgepattern* r, zbridgework* w)
{
    if (r == nullptr || kind_byte < 1) {
        w->kind = static_cast<int16_t>(kind_byte == 4 ? 4 : 0);
        w->count = 0;
        w->value_count = 0;
        w->flip = 0;
        w->per_width = 0;
        w->side = 0;
        w->width = 0.0f;
        w->width2 = 0.0f;
        if (r == nullptr || r->value_count <= 0)
            return;
    }
    w->kind = r->kind;
    w->side = r->side;
    w->count = r->count;
    w->value_count = r->value_count;
    w->flip = r->flip;
    w->per_width = static_cast<uint16_t>(r->per_width);
    rec_view v = view_of(r);
    if (r->value_count > 0) {
        for (int i = 0; i < r->value_count; ++i)
            w->values[i] = v.nick_pos[i];
        w->width2 = r->width2;
    } else {
        w->width2 = r->side >= 30 ? r->width2 : 0.0f;
    }
    if (r->value_count > 0 || r->count > 0) {
        w->width = r->width;
        w->side = r->side;
    } else {
        w->width = 0.0f;
        w->side = 0;
    }
    for (int i = 0; i < v.nb; ++i)
        w->pos[i] = v.br_pos[i];
    if (r->per_width) {
        for (int i = 0; i < r->value_count; ++i)
            w->value_widths[i] = v.nick_w[i];
        for (int i = 0; i < v.nb; ++i)
            w->widths[i] = v.br_w[i];
    } else {
        for (int i = 0; i < r->count && i < bridge_max; ++i)
            w->widths[i] = w->width;
        for (int i = 0; i < r->value_count; ++i)
            w->value_widths[i] = w->width2;
    }
}

void bridge_pattern_of_item(const zitem* item, zbridgework* w)
{
    if (item == nullptr || item->kind != TLINE) {
        w->kind = 0;
        w->side = 0;
        w->count = 0;
        w->value_count = 0;
        w->flip = 0;
        w->per_width = 0;
        w->width = 0.0f;
        w->width2 = 0.0f;
        return;
    }
    const zlineitem* l = item_as_line(item);
    bridge_pattern_expand(l->relayout, l->bridges, w);
}

zbridgepattern* item_bridges_from_work(zitem* item, const zbridgework* s, float offset)
{
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(item, &w);
    float len = item->kind == TLINE ? item_as_line(item)->seg.length : 0.0f;
    int kept = 0;
    for (int i = 0; i < s->count && i < bridge_max; ++i) {
        float p = s->pos[i] - offset;
        if (p < 0.0f)
            continue;
        if (p >= len)
            break;
        w.pos[kept] = p;
        w.widths[kept] = s->width;
        ++kept;
    }
    w.kind = s->kind;
    w.width = s->width;
    w.per_width = 0;
    w.count = static_cast<int16_t>(kept);
    return bridge_pattern_intern(&w, item);
}

zbridgepattern* item_nicks_from_work(zitem* item, const zbridgework* s, float offset)
{
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(item, &w);
    float len = item->kind == TLINE ? item_as_line(item)->seg.length : 0.0f;
    int kept = 0;
    for (int i = 0; i < s->value_count && i < nick_max; ++i) {
        float p = s->values[i] - offset;
        if (p < 0.0f)
            continue;
        if (p >= len)
            break;
        w.values[kept] = p;
        w.value_widths[kept] = s->width2;
        ++kept;
    }
    w.flip = s->flip;
    w.width2 = s->width2;
    w.per_width = 0;
    w.value_count = static_cast<int16_t>(kept);
    return bridge_pattern_intern(&w, item);
}
