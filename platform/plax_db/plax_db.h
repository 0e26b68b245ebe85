// Stand-in for the contour database plax_db: objects holding contours (and
// other objects), contours of straight, cubic, arc and other segments, the
// iterators over them, the drawing calls that build a contour, and the
// wrapping of an object as a runtime value (type 7) that the runtime frees.
// Everything lives in memory; a few builder calls serve tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/zvlshr/zvlshr.h"

// Segment kinds, the low two bits of a segment's kind word.
enum : std::uint32_t {
    FSGM_LINE = 0,
    FSGM_CUBIC = 1,
    FSGM_ARC = 2,
    FSGM_OTHER = 3,
};
constexpr std::uint32_t fsgm_kind_mask = 3;
constexpr std::uint32_t fsgm_ccw = 4;            // an arc drawn counter-clockwise
constexpr std::uint32_t fsgm_false_anchor = 8;   // an anchor without extent, skipped by the segment walk

// One segment of a contour.
struct PLAX_fsegment {
    float start[2];       // 0
    float end[2];         // 8
    float centre[2];      // 16: an arc's centre
    std::uint32_t kind;   // 24: kind in the low two bits, then the flags above
    std::uint32_t spare;
    float control1[2];    // 32: a cubic's controls
    float control2[2];    // 40
};
static_assert(offsetof(PLAX_fsegment, start) == 0 && offsetof(PLAX_fsegment, end) == 8 &&
                  offsetof(PLAX_fsegment, kind) == 24,
              "segment fields");

// The four points of a cubic: start, first control, second control, end.
struct PLAX_cbezier {
    float points[4][2];
};
static_assert(sizeof(PLAX_cbezier) == 32, "cubic record");

struct PLAX_obj;
struct PLAX_contour;

// An iterator record, kept by the caller.
struct PLAX_iter {
    void* owner;
    void* at;
    std::int64_t index;
};

using PLAX_filter = int (*)(PLAX_obj*);

extern "C" {
// The object a runtime value of type 7 wraps; null for any other value.
PLAX_obj* PLAX_get_handle(zvlobj value);
// Walks the objects below obj, depth first, each before its own sub-objects.
int OBJ_all_sub_components_ext(PLAX_iter* it, PLAX_obj* obj, int flags, int depth);
// Gives the next sub-object the filter accepts (every one for a null filter):
// non-zero while there is one.
int OBJ_next_sub(PLAX_iter* it, PLAX_filter filter, PLAX_obj** out);
// Non-zero for an object made of contours (made by CNO_create).
int OBJ_is_contour_object(PLAX_obj* obj);
// Walks the contours of an object in order.
int OBJ_all_components(PLAX_iter* it, PLAX_obj* obj);
int OBJ_next(PLAX_iter* it, PLAX_contour** out);
// Walks the segments of a contour in order, passing over false anchors.
int CNT_all_fsegments_no_false_anchors(PLAX_iter* it, PLAX_contour* contour);
int CNT_next_fsegment(PLAX_iter* it, PLAX_fsegment** out);
// The cubic of a segment; for another kind its ends with controls on them.
// Non-zero for a cubic.
int FSGM_get_cbezier(PLAX_fsegment* segment, PLAX_cbezier* out);
int CNT_is_closed(PLAX_contour* contour);

// A new, empty contour object (a container of contours).
PLAX_obj* CNO_create();
// A new, empty contour; the object it is inserted into owns it.
PLAX_contour* CNT_create();
void OBJ_insert_last(PLAX_obj* obj, PLAX_contour* contour);
// The drawing calls: a move sets the current point; every other call adds a
// segment from the current point and moves it to the segment's end.
void CNT_moveto(PLAX_contour* contour, float x, float y);
void CNT_lineto(PLAX_contour* contour, float x, float y);
void CNT_arcto(PLAX_contour* contour, float cx, float cy, float x, float y, int ccw);
void CNT_curveto(PLAX_contour* contour, float c1x, float c1y, float c2x, float c2y, float x, float y);
void CNT_make_closed(PLAX_contour* contour);
// The object as a runtime value; the runtime frees it when it ends.
zvlobj OBJ_make_zvl(PLAX_obj* obj);

// ---- Builder calls ----
// A new object that groups other objects (not a contour object).
PLAX_obj* PLAX_group_create();
// Makes child (not yet inserted nor wrapped) a sub-object of obj.
void OBJ_insert_sub(PLAX_obj* obj, PLAX_obj* child);
// Appends a segment as given (any kind, any flags).
void CNT_add_segment(PLAX_contour* contour, const PLAX_fsegment* segment);
int OBJ_contour_count(PLAX_obj* obj);
int CNT_segment_count(PLAX_contour* contour);
// Frees an object that is neither inserted nor wrapped, with all it holds.
void PLAX_free(PLAX_obj* obj);
// Frees a contour that was never inserted.
void CNT_free(PLAX_contour* contour);
}
