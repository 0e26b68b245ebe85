// Stand-in for the contour database plax_db: objects, contours and segments
// in memory, their iterators and drawing calls, and the runtime values that
// wrap objects (freed by the runtime's arena when it ends).

#include "platform/plax_db/plax_db.h"

#include <unordered_set>
#include <vector>

// The drawing calls append segments that start at current, the pen position; closed is a separate
// flag and implies no extra segment.
struct PLAX_contour {
    std::vector<PLAX_fsegment> segments;
    float current[2] = {0.0f, 0.0f};
    bool closed = false;
};

// A node of a tree that owns its sub-objects and contours. parent and index let OBJ_next_sub find
// the next sibling without keeping a stack.
struct PLAX_obj {
    bool contour_object = false;
    PLAX_obj* parent = nullptr;
    std::size_t index = 0;            // place among the parent's sub-objects
    std::vector<PLAX_obj*> subs;
    std::vector<PLAX_contour*> contours;
};

namespace {

// Objects the runtime holds, so that a release finds each at most once.
std::unordered_set<PLAX_obj*>& wrapped()
{
    // The set is allocated once and never destroyed, so releases that run late in process exit can
    // still use it.
    static std::unordered_set<PLAX_obj*>* set = new std::unordered_set<PLAX_obj*>;
    return *set;
}

// Frees the whole tree, children first. Each object also leaves the wrapped set, so a later
// release of a handle to a sub-object finds no entry and does not touch freed memory.
void free_tree(PLAX_obj* obj)
{
    for (PLAX_obj* sub : obj->subs)
        free_tree(sub);
    for (PLAX_contour* c : obj->contours)
        delete c;
    wrapped().erase(obj);
    delete obj;
}

void release_wrapped(void* p)
{
    auto* obj = static_cast<PLAX_obj*>(p);
    // The pointer is only looked up until the set confirms it, because the tree may already be
    // gone. An object wrapped twice is released by the first handle; the second stops here.
    if (wrapped().erase(obj) == 0)
        return;
    // A sub-object belongs to its parent's tree, so its release only drops the entry in the set.
    if (obj->parent == nullptr)
        free_tree(obj);
}

// Fills in the start from the pen position and moves the pen to the end, which chains the
// segments: after a move to (0,0), lines to (1,0) and (1,1) give (0,0)-(1,0) and (1,0)-(1,1).
void add(PLAX_contour* contour, PLAX_fsegment s)
{
    s.start[0] = contour->current[0];
    s.start[1] = contour->current[1];
    contour->current[0] = s.end[0];
    contour->current[1] = s.end[1];
    contour->segments.push_back(s);
}

}  // namespace

extern "C" {

PLAX_obj* PLAX_get_handle(zvlobj value)
{
    // The special values are ruled out before zvl_type is asked about the value.
    if (value == 0 || zvl_is_int(value) || value == zbltin_bad_args || zvl_type(value) != ZVL_HANDLE)
        return nullptr;
    auto* obj = static_cast<PLAX_obj*>(zvl_handle(value));
    // Handles can wrap other things, or an object already freed, so membership in the set decides
    // and the pointer is not dereferenced.
    return wrapped().count(obj) != 0 ? obj : nullptr;
}

int OBJ_all_sub_components_ext(PLAX_iter* it, PLAX_obj* obj, int, int)
{
    if (it == nullptr)
        return 0;
    it->owner = obj;
    // A null at means that the walk has not begun; OBJ_next_sub then starts with the first
    // sub-object, so the root itself is not handed out.
    it->at = nullptr;
    it->index = 0;
    return obj != nullptr;
}

int OBJ_next_sub(PLAX_iter* it, PLAX_filter filter, PLAX_obj** out)
{
    if (it == nullptr || it->owner == nullptr)
        return 0;
    auto* root = static_cast<PLAX_obj*>(it->owner);
    auto* at = static_cast<PLAX_obj*>(it->at);
    for (;;) {
        // Depth first: the first sub-object, else the next sibling of the
        // nearest object on the way up that has one.
        if (at == nullptr) {
            at = root->subs.empty() ? nullptr : root->subs.front();
        } else if (!at->subs.empty()) {
            at = at->subs.front();
        } else {
            // Climb while the object is its parent's last child. With root holding A and B, and A
            // holding A1 and A2, the order is A, A1, A2, B: at A2, 1 + 1 >= 2 climbs to A, where 0
            // + 1 < 2 leads to B.
            while (at != root && at->parent != nullptr && at->index + 1 >= at->parent->subs.size())
                at = at->parent;
            at = (at == root || at->parent == nullptr) ? nullptr : at->parent->subs[at->index + 1];
        }
        if (at == nullptr) {
            // Without an owner, further calls return 0 at once until the iterator is set up again.
            it->owner = nullptr;
            return 0;
        }
        // The position is saved before the filter runs, so a rejected object is passed over but
        // its sub-objects are still visited.
        it->at = at;
        if (filter == nullptr || filter(at) != 0) {
            if (out != nullptr)
                *out = at;
            return 1;
        }
    }
}

int OBJ_is_contour_object(PLAX_obj* obj) { return obj != nullptr && obj->contour_object; }

int OBJ_all_components(PLAX_iter* it, PLAX_obj* obj)
{
    if (it == nullptr)
        return 0;
    it->owner = obj;
    it->at = nullptr;
    it->index = 0;
    return obj != nullptr;
}

int OBJ_next(PLAX_iter* it, PLAX_contour** out)
{
    if (it == nullptr || it->owner == nullptr)
        return 0;
    auto* obj = static_cast<PLAX_obj*>(it->owner);
    if (it->index < 0 || static_cast<std::size_t>(it->index) >= obj->contours.size())
        return 0;
    if (out != nullptr)
        *out = obj->contours[static_cast<std::size_t>(it->index)];
    ++it->index;
    return 1;
}

int CNT_all_fsegments_no_false_anchors(PLAX_iter* it, PLAX_contour* contour)
{
    if (it == nullptr)
        return 0;
    it->owner = contour;
    it->at = nullptr;
    it->index = 0;
    return contour != nullptr;
}

int CNT_next_fsegment(PLAX_iter* it, PLAX_fsegment** out)
{
    if (it == nullptr || it->owner == nullptr)
        return 0;
    auto* contour = static_cast<PLAX_contour*>(it->owner);
    while (it->index >= 0 && static_cast<std::size_t>(it->index) < contour->segments.size()) {
        // The index moves on before the anchor test, so a skipped segment is not met again. The
        // pointer handed out leads into the contour's vector, and appending segments can
        // invalidate it.
        PLAX_fsegment* s = &contour->segments[static_cast<std::size_t>(it->index++)];
        if ((s->kind & fsgm_false_anchor) != 0)
            continue;
        if (out != nullptr)
            *out = s;
        return 1;
    }
    return 0;
}

int FSGM_get_cbezier(PLAX_fsegment* segment, PLAX_cbezier* out)
{
    if (segment == nullptr || out == nullptr)
        return 0;
    const bool cubic = (segment->kind & fsgm_kind_mask) == FSGM_CUBIC;
    // Anything but a cubic gets its end points as control points, so a line from s to e becomes s,
    // s, e, e. The result 0 then tells the caller that the segment was no cubic, though out is
    // filled.
    const float* c1 = cubic ? segment->control1 : segment->start;
    const float* c2 = cubic ? segment->control2 : segment->end;
    const float* pts[4] = {segment->start, c1, c2, segment->end};
    for (int i = 0; i < 4; ++i) {
        out->points[i][0] = pts[i][0];
        out->points[i][1] = pts[i][1];
    }
    return cubic ? 1 : 0;
}

int CNT_is_closed(PLAX_contour* contour) { return contour != nullptr && contour->closed; }

PLAX_obj* CNO_create()
{
    auto* obj = new PLAX_obj;
    obj->contour_object = true;
    return obj;
}

PLAX_contour* CNT_create() { return new PLAX_contour; }

// The object takes ownership, since free_tree deletes its contours. A contour must therefore go
// into one object once, and not to CNT_free afterwards.
void OBJ_insert_last(PLAX_obj* obj, PLAX_contour* contour)
{
    if (obj != nullptr && contour != nullptr)
        obj->contours.push_back(contour);
}

void CNT_moveto(PLAX_contour* contour, float x, float y)
{
    if (contour == nullptr)
        return;
    // Only the pen moves; no segment is recorded, and existing ones stay.
    contour->current[0] = x;
    contour->current[1] = y;
}

void CNT_lineto(PLAX_contour* contour, float x, float y)
{
    if (contour == nullptr)
        return;
    PLAX_fsegment s{};
    s.end[0] = x;
    s.end[1] = y;
    s.kind = FSGM_LINE;
    add(contour, s);
}

void CNT_arcto(PLAX_contour* contour, float cx, float cy, float x, float y, int ccw)
{
    if (contour == nullptr)
        return;
    PLAX_fsegment s{};
    s.end[0] = x;
    s.end[1] = y;
    s.centre[0] = cx;
    s.centre[1] = cy;
    // The direction is a flag bit beside the kind, so readers must apply fsgm_kind_mask before
    // comparing kinds.
    s.kind = FSGM_ARC | (ccw != 0 ? fsgm_ccw : 0);
    add(contour, s);
}

void CNT_curveto(PLAX_contour* contour, float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    if (contour == nullptr)
        return;
    PLAX_fsegment s{};
    s.end[0] = x;
    s.end[1] = y;
    s.control1[0] = c1x;
    s.control1[1] = c1y;
    s.control2[0] = c2x;
    s.control2[1] = c2y;
    s.kind = FSGM_CUBIC;
    add(contour, s);
}

void CNT_make_closed(PLAX_contour* contour)
{
    if (contour != nullptr)
        contour->closed = true;
}

zvlobj OBJ_make_zvl(PLAX_obj* obj)
{
    if (obj == nullptr)
        return nil_obj();
    // From here the runtime's release frees the object if it is a root; PLAX_free ignores it, and
    // OBJ_insert_sub refuses it as a child.
    wrapped().insert(obj);
    return zvl_handle_obj(obj, release_wrapped);
}

PLAX_obj* PLAX_group_create() { return new PLAX_obj; }

void OBJ_insert_sub(PLAX_obj* obj, PLAX_obj* child)
{
    // A child may have one owner only, so one that already has a parent or is held by the runtime
    // is refused. The refusal is silent, and ownership stays as it was.
    if (obj == nullptr || child == nullptr || child->parent != nullptr || child == obj || wrapped().count(child))
        return;
    child->parent = obj;
    // Taken before the push, so the third child gets 2; OBJ_next_sub relies on it matching the
    // place in subs.
    child->index = obj->subs.size();
    obj->subs.push_back(child);
}

void CNT_add_segment(PLAX_contour* contour, const PLAX_fsegment* segment)
{
    if (contour == nullptr || segment == nullptr)
        return;
    // The copy keeps its own start, even where that differs from the pen position; a following
    // drawing call continues from its end.
    contour->segments.push_back(*segment);
    contour->current[0] = segment->end[0];
    contour->current[1] = segment->end[1];
}

int OBJ_contour_count(PLAX_obj* obj) { return obj != nullptr ? static_cast<int>(obj->contours.size()) : 0; }

int CNT_segment_count(PLAX_contour* contour)
{
    return contour != nullptr ? static_cast<int>(contour->segments.size()) : 0;
}

void PLAX_free(PLAX_obj* obj)
{
    // Sub-objects are freed with their root and wrapped objects by the runtime, so only an
    // unwrapped root is freed here.
    if (obj == nullptr || obj->parent != nullptr || wrapped().count(obj) != 0)
        return;
    free_tree(obj);
}

// For contours that were not inserted into an object.
void CNT_free(PLAX_contour* contour) { delete contour; }

}  // extern "C"
