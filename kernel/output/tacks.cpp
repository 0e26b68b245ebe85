// Automatic tack placement. Lines are fed one at a time: a long line takes
// tacks of its own, shorter ones wait in the pending list until the distance
// from the last tack (the carry) calls for one, and then the pending line that
// scores best (long, and near one spacing on) takes it. The command turns the
// choice into bridge patterns on the design's lines; the stage emits the lines
// with the chosen ones retyped.

#include "kernel/output/tacks.h"

#include <cmath>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/undo_record.h"

namespace {

// Chooses which lines carry tacks by a running distance along them. tack_add_line queues a copy of
// a line and gives it tacks at once or waits; tack_pick_line scores the queue, and tack_commit
// moves lines in order from pending to committed. tack_flush must end a run, or waiting lines stay
// queued. The stage emits committed lines as it goes, while tack_auto_place scans twice, choosing
// on copies before it writes patterns to the design.
constexpr float kCommandPreferred = 25.4f;
constexpr float kCommandMinimum = 12.7f;
constexpr float kSin75 = 0.96592583f;
constexpr float kBalanceFraction = 0.2f;

float item_length(const zitem* it)
{
    return it->kind == TLINE ? item_as_line(it)->seg.length : 0.0f;
}

float pending_length(const ztackstate* st)
{
    float sum = 0.0f;
    for (const zitem* it = st->pending; it; it = it->link) sum += item_length(it);
    return sum;
}

void carry_update(ztackstate* st)
{
    st->carry = st->tail + pending_length(st);
}

// Moves the committed lines of the state to the stage's output.
void committed_emit(zchainnode* stage, ztackstate* st)
{
    zitem* out = st->committed;
    // The state lets go of the list before handing it on. committed_tail goes stale here, so its
    // readers first check that committed is not empty.
    st->committed = nullptr;
    itemseq_append_chain(stage, out);
}

}  // namespace

// Walks the queue with d as the distance from the last tack to the current line's end, so d - len
// / 2 reaches its middle. Returns null if no line has the minimum length, and changes nothing
// itself.
zitem* tack_pick_line(ztackstate* st)
{
    zitem* best = nullptr;
    float best_score = -99999.0f;
    float d = st->tail;
    for (zitem* it = st->pending; it; it = it->link) {
        const float len = item_length(it);
        d += len;
        if (len < st->minimum_length) continue;
        const float p = st->preferred_length;
        // Both branches give 4p at len = p. With p 25, spacing 50 and tail 10, a first line of 20
        // scores 80 - 30 = 50 and a second of 30 scores 102.5 - 5 = 97.5, so the second wins.
        const float base = len < p ? 4.0f * len : 3.5f * p + 0.5f * len;
        const float score = base - std::fabs(d - len / 2.0f - st->spacing);
        if (score >= best_score) {
            best_score = score;
            best = it;
        }
    }
    return best;
}

// Moves the lines queued ahead of the given one first, so committed keeps the order of arrival. n
// must be at least 1, since it divides the length.
void tack_commit(ztackstate* st, int n, zitem* line)
{
    if (!st->started) st->first_gap = 0.0f;
    zitem* tail = st->committed != nullptr ? st->committed_tail : nullptr;
    while (st->pending != nullptr && st->pending != line) {
        zitem* it = st->pending;
        st->pending = it->link;
        if (!st->started) st->first_gap += item_length(it);
        itemlist_append_tail(it, &st->committed, &tail);
    }
    // Saved before the early return, because a line that is not in the queue has made the loop
    // move the whole queue.
    st->committed_tail = tail;
    if (st->pending == nullptr) return;  // not a pending line
    st->pending = line->link;
    line->type = st->tack_type;
    if (st->command_mode) line->subtype = static_cast<uint8_t>(n);
    // Tacks sit at the middles of n equal parts, so a line of 90 with 3 tacks leaves 15 before the
    // first and after the last.
    const float half_part = item_length(line) / (2.0f * static_cast<float>(n));
    st->carry = st->tail = half_part;
    if (!st->started) st->first_gap += half_part;
    itemlist_append_tail(line, &st->committed, &tail);
    st->committed_tail = tail;
    st->started = 1;
}

// The line must be in the queue. It becomes the first of n equal pieces and the copies are linked
// right behind it, so the commits find them in order.
void tack_split_line(ztackstate* st, zitem* line, int n)
{
    const zgeomline_tag whole = item_as_line(line)->seg;
    std::vector<zitem*> pieces{line};
    zitem* after = line;
    for (int i = 2; i <= n; ++i) {
        zitem* piece = item_copy(line);
        piece->type = st->tack_type;
        zgeomline_tag& g = item_as_line(piece)->seg;
        g = whole;
        seg_point_at(&whole, whole.length * static_cast<float>(i - 1) / static_cast<float>(n), &g.start);
        seg_point_at(&whole, whole.length * static_cast<float>(i) / static_cast<float>(n), &g.end);
        // tack_commit reads the length, which is still the whole line's until this call.
        seg_recompute(&g);
        piece->link = after->link;
        after->link = piece;
        after = piece;
        pieces.push_back(piece);
    }
    zgeomline_tag& first = item_as_line(line)->seg;
    seg_point_at(&whole, whole.length / static_cast<float>(n), &first.end);
    seg_recompute(&first);
    for (zitem* piece : pieces) tack_commit(st, 1, piece);
}

void tack_add_line(const zitem* line, ztackstate* st)
{
    zitem* copy = item_copy(line);
    // The command reads subtype back as a tack count, so the design's value must not remain.
    if (st->command_mode) copy->subtype = 0;
    itemlist_append(&st->pending, copy);
    if (st->spacing <= 0.0f) return;  // no spacing: nothing is placed
    const float len = item_length(copy);
    // With spacing 30, a line of 45 takes 2 tacks and one of 100 takes 3. The limit is applied
    // before the cast to int.
    if (len >= 1.5f * st->spacing) {
        const float ratio = len / st->spacing;
        const int n = ratio >= TACK_MAX_PER_LINE ? TACK_MAX_PER_LINE : static_cast<int>(std::floor(ratio + 0.5f));
        // The command's second scan pairs copies with design lines one to one, so there the line
        // stays whole and carries a count.
        if (st->command_mode) tack_commit(st, n, copy);
        else tack_split_line(st, copy, n);
        return;
    }
    carry_update(st);
    if (!st->started) {
        st->first_gap = st->carry;
        // The first tack aims at half a spacing from the start: with spacing 60 it waits for a
        // carry of 40, then aims at 30.
        if (st->carry >= st->spacing * 2.0f / 3.0f) {
            const float saved = st->spacing;
            st->spacing = saved / 2.0f;
            zitem* pick = tack_pick_line(st);
            st->spacing = saved;
            if (pick != nullptr) tack_commit(st, 1, pick);
        }
    }
    if (st->carry >= 2.0f * st->spacing) {
        if (zitem* pick = tack_pick_line(st)) tack_commit(st, 1, pick);
    }
}

void tack_flush(ztackstate* st)
{
    carry_update(st);
    if (st->spacing > 0.0f) {
        if (st->started) {
            // On a closed contour the gap over the seam is carry plus first_gap. With spacing 50,
            // a gap of 50 + 30 = 80 exceeds 75 and asks for another tack, in at most two rounds.
            for (int round = 0; round < 2 && st->first_gap + st->carry >= 1.5f * st->spacing; ++round) {
                zitem* pick = tack_pick_line(st);
                if (pick == nullptr) break;
                tack_commit(st, 1, pick);
                carry_update(st);
            }
        } else {
            const float saved = st->spacing;
            // Without a tack, carry is the whole queued length, so half of it aims at the middle.
            st->spacing = st->carry / 2.0f;
            zitem* pick = tack_pick_line(st);
            st->spacing = saved;
            if (pick != nullptr) tack_commit(st, 1, pick);
        }
    }
    // Lines without a tack must still go out, also when spacing is zero.
    if (st->pending != nullptr) {
        zitem* tail = st->committed != nullptr ? st->committed_tail : nullptr;
        itemlist_join_tail(st->pending, &st->committed, &tail);
        st->committed_tail = tail;
    }
    st->pending = nullptr;
}

void tack_stage_item(zchainnode* stage, zitem* item)
{
    ztackstate* st = &tack_stage_state;
    if (item == nullptr) return;
    if (item->kind == TLINE) {
        tack_add_line(item, st);
        committed_emit(stage, st);
        return;
    }
    if (item->kind == TSECTION) {
        ++st->depth;
    } else if (item->kind == TNULL) {
        // This null closes the outermost section. Flushing before it is appended keeps the waiting
        // lines inside that section.
        if (st->depth-- == 1) {
            tack_flush(st);
            committed_emit(stage, st);
        }
    }
    itemseq_append_item(stage, item_copy(item));
}

namespace {

// The tack points of a line and its direction there.
void tack_points(const zitem* line, std::vector<zcoord_tag>* points, std::vector<zcoord_tag>* dirs)
{
    zbridgework work{};
    bridge_pattern_of_item(line, &work);
    const zgeomline_tag& g = item_as_line(line)->seg;
    for (int i = 1; i <= work.count; ++i) {
        zcoord_tag a{}, b{}, p{}, d{};
        const float centre = bridge_gap_endpoints(&g, &work, i, &a, &b, false);
        seg_point_at(&g, centre, &p);
        seg_dir_at(&g, &p, &d);
        points->push_back(p);
        dirs->push_back(d);
    }
}

// The tack points of lines whose tacks sit at `fraction` of their equal parts.
void tack_points_at(const std::vector<zitem*>& lines, float fraction, std::vector<zcoord_tag>* points,
                    std::vector<zcoord_tag>* dirs)
{
    for (const zitem* line : lines) {
        zbridgework work{};
        bridge_pattern_of_item(line, &work);
        const zgeomline_tag& g = item_as_line(line)->seg;
        for (int i = 0; i < work.count; ++i) {
            zcoord_tag p{}, d{};
            // A line of 50 with 2 tacks and fraction 0.2 gives 5 and 30. tack_loop_balance writes
            // its positions by the same formula.
            seg_point_at(&g, (static_cast<float>(i) + fraction) * g.length / static_cast<float>(work.count), &p);
            seg_dir_at(&g, &p, &d);
            points->push_back(p);
            dirs->push_back(d);
        }
    }
}

// Two tacks face each other when the chord between them is nearly square to
// the contour at both.
bool facing(const std::vector<zcoord_tag>& p, const std::vector<zcoord_tag>& d)
{
    const double cx = p[1].x - p[0].x, cy = p[1].y - p[0].y;
    const double len = std::hypot(cx, cy);
    if (len < geom_tol) return false;
    for (int i = 0; i < 2; ++i) {
        // With unit directions this is the sine of the angle between chord and contour, so the
        // chord must be within 15 degrees of square at both ends.
        const double s = std::fabs(cx * d[static_cast<size_t>(i)].y - cy * d[static_cast<size_t>(i)].x) / len;
        if (s <= kSin75) return false;
    }
    return true;
}

void pattern_set(zitem* line, int kind, int count, const ztackparams* prm, const float* positions)
{
    if (kind == 0) {
        item_bridge_pattern_set(nullptr, line);
        return;
    }
    zbridgework work{};
    work.kind = static_cast<int16_t>(kind);
    // Type and side share one number: type 3 with side 1 gives 13.
    work.side = static_cast<int16_t>(prm->tack_type + 10 * prm->side);
    work.count = static_cast<int16_t>(count);
    work.width = prm->width;
    if (positions != nullptr)
        for (int i = 0; i < count && i < bridge_max; ++i) work.pos[i] = positions[i];
    item_bridge_pattern_set(&work, line);
}

// Closed contours of the design lines whose two tacks face each other across
// the part get their tacks moved off the middles, or a third tack.
void tack_loop_balance(const std::vector<zitem*>& chain, const ztackparams* prm)
{
    size_t first = 0;
    while (first < chain.size()) {
        // A contour is a run of lines, each starting where the one before
        // ends, whose last end meets the first start.
        const zcoord_tag start = item_start_point_val(chain[first]);
        size_t last = first;
        bool closed = false;
        for (;;) {
            const zcoord_tag end = item_end_point_val(chain[last]);
            // Tested before looking at a next line, so a single full circle also counts as closed.
            if (point_same(&end, &start)) {
                closed = true;
                break;
            }
            if (last + 1 >= chain.size()) break;
            const zcoord_tag next = item_start_point_val(chain[last + 1]);
            if (!point_same(&end, &next)) break;
            ++last;
        }
        if (!closed) {
            first = last + 1;
            continue;
        }
        std::vector<zitem*> contour(chain.begin() + static_cast<long>(first), chain.begin() + static_cast<long>(last) + 1);
        first = last + 1;
        std::vector<zitem*> tacked;
        int total = 0;
        for (zitem* it : contour) {
            zbridgework work{};
            bridge_pattern_of_item(it, &work);
            if (work.count > 0) {
                tacked.push_back(it);
                total += work.count;
            }
        }
        if (total != 2) continue;
        std::vector<zcoord_tag> p, d;
        for (zitem* it : tacked) tack_points(it, &p, &d);
        if (p.size() != 2 || !facing(p, d)) continue;
        std::vector<zcoord_tag> p2, d2;
        tack_points_at(tacked, kBalanceFraction, &p2, &d2);
        // On opposite sides of 100 that run in opposite directions, tacks at 50 move to 20 and 80.
        // Across a height of 40 they stop facing and the move is made below; across 300 they still
        // face and stay put. A full circle's two tacks stay opposite however moved, so it gets
        // three.
        if (p2.size() == 2 && facing(p2, d2)) {
            if (contour.size() == 1) pattern_set(contour[0], 1, 3, prm, nullptr);
            continue;
        }
        for (zitem* it : tacked) {
            zbridgework work{};
            bridge_pattern_of_item(it, &work);
            const float len = item_as_line(it)->seg.length;
            std::vector<float> pos;
            for (int i = 0; i < work.count; ++i)
                pos.push_back((static_cast<float>(i) + kBalanceFraction) * len / static_cast<float>(work.count));
            pattern_set(it, 3, work.count, prm, pos.data());
        }
    }
}

}  // namespace

void tack_auto_place(const zitemref* section, const ztackparams* prm)
{
    ztackstate st{};
    st.spacing = prm->spacing;
    st.tack_type = prm->tack_type;
    st.preferred_length = kCommandPreferred;
    st.minimum_length = kCommandMinimum;
    st.command_mode = 1;

    // First pass: the choice, on copies.
    zscandata* s = nullptr;
    scan_start(section, nullptr, geom_tol, nullptr, 1, xform_identity, 0, &s);
    int depth = 0;
    int sections = 0;
    bool lines = false;
    zitem* it = nullptr;
    while (s != nullptr && scan_next(&s, &it) != nullptr) {
        if (it == nullptr) continue;
        if (it->kind == TSECTION) {
            // Included sections below the top level are passed over. Both scans must filter alike,
            // or copies would pair with the wrong lines.
            if (item_as_section(it)->include && depth > 0) scan_skip_section(s);
            ++depth;
            ++sections;
            item_free(&it);  // section and null items are the caller's
        } else if (it->kind == TNULL) {
            if (--depth == 0) tack_flush(&st);
            item_free(&it);
        } else if (it->kind == TLINE && it->type > 0) {
            // The old pattern is dropped on a copy, so the first pass leaves the design line as it
            // was.
            zitem* copy = item_copy(it);
            item_bridge_pattern_set(nullptr, copy);
            tack_add_line(copy, &st);
            item_free(&copy);
            lines = true;
        }
    }
    if (s != nullptr) scan_end(&s);
    if (!msgcode_ok()) {
        tack_state_clear(&st);
        return;
    }
    // Without section items no null brings the depth back to 0, so the queue is flushed here.
    if (sections == 0 && lines) tack_flush(&st);

    // Second pass: the same lines in the same order take their patterns.
    std::vector<zitem*> chain;
    zitem* next = st.committed;
    scan_start(section, nullptr, geom_tol, nullptr, 1, xform_identity, 0, &s);
    depth = 0;
    while (s != nullptr && next != nullptr && scan_next(&s, &it) != nullptr) {
        if (it == nullptr) continue;
        if (it->kind == TSECTION) {
            if (item_as_section(it)->include && depth > 0) scan_skip_section(s);
            ++depth;
            item_free(&it);
            continue;
        }
        if (it->kind == TNULL) {
            --depth;
            item_free(&it);
            continue;
        }
        if (it->kind != TLINE || it->type <= 0) continue;
        const zitem* copy = next;
        next = next->link;
        // The line as it was, for UNDO.
        change_note_old_record(section->doc, s, it);
        if (copy->type == 0 || copy->subtype > 0) pattern_set(it, 1, copy->subtype, prm, nullptr);
        else if (item_length(copy) >= st.spacing && st.spacing > 0.0f) pattern_set(it, 1, 1, prm, nullptr);
        else pattern_set(it, 0, 0, prm, nullptr);
        chain.push_back(it);
    }
    if (s != nullptr) scan_end(&s);
    tack_state_clear(&st);
    // Runs after the second pass because it reads back the patterns set there.
    if (msgcode_ok()) tack_loop_balance(chain, prm);
}
