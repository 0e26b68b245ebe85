// Picking and snapping: the snap engine that finds the item nearest to a
// cursor among the items of the current view (ends, midpoints, crossings,
// centres, divisions and named labels), the design-language point text of a
// pick, the snap marks a view keeps as extra targets, and the search for the
// group section that holds an item.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"

struct zitem;
struct zview_tag;
struct zitemtree;
struct ztextstrblk_tag;

constexpr int PICK_LABEL_MAX = 132;
constexpr int PICK_TEXT_MAX = 4096;   // command buffers of point texts
constexpr float PICK_APERTURE_MM = 2.5f;   // millimetres around a picked point

// The result of one pick (caller-owned; the item copies belong to it).
struct zpickresult {
    zcoord_tag point;               // the picked point; the cursor on entry
    uint8_t found;                  // a characteristic point was found
    zitem* item1;
    char path1[ITEMREF_PATH_MAX];
    int16_t path1_len;
    zgeomline_tag seg1;
    zitemtree* section1;
    zitem* item2;
    char path2[ITEMREF_PATH_MAX];
    int16_t path2_len;
    zgeomline_tag seg2;
    zitemtree* section2;
    uint8_t start;                  // end pick: 1 start, 0 end; intersection: 1 LEFT, 0 RIGHT
    uint8_t intersection;
    uint8_t division;
    float fraction;
    uint8_t group;
    int32_t group_kind;
    uint8_t midpoint;
    uint8_t centre;
    zitemref ref1;
    char label[PICK_LABEL_MAX];
    int16_t label_len;
};

// A snap mark of a view: a construction line left in the view as a target.
// Marks of the construction commands carry a marker and the path of the item
// they stand for; marks of the drag tool's snap engine carry their geometry
// and the reference expression that names it instead.
struct zsnapmark {
    zitem* marker;                  // TCONLINE, owned (null for marks of the snap engine)
    int16_t line;                   // line (x 100) of the item it was made from
    ztextstrblk_tag* path;          // section path of that item (the mark's label)
    ztextstrblk_tag* text2;
    int32_t word;
    zitemtree* node;                // section node of the item the mark was made from
    zitemtree* placed;              // first placement passed to reach it (null at depth 0)
    ztextstrblk_tag* text;          // reference expression of the mark (owned)
    zgeomline_tag geom;             // straight line or arc
    int32_t id;                     // -1 alignment mark, else the mark counter when made
    zcoord_tag anchor;
    zsnapmark* next;
};

zpickresult* pickresult_init(zpickresult* pick);
// Squared distance of the cursor to a bezier, the aperture as tolerance.
struct zbezier;
float bezier_pick_d2(zcoord_tag cursor, const zbezier* bezier, float aperture);

// The entry callers use: picks among the items of ref's section near the
// cursor; reads the view's processing setting and the document's point
// settings when the running command is PROmpt with POINTSEL.
void pick_point_in_view(const zitemref* ref, zseldata filter, zcoord_tag cursor, bool snap_points,
                        bool divisions, int mode, float aperture, zpickresult* pick);
// The engine. Sets no message code of its own.
void pick_point_on_items(const zitemref* ref, zseldata filter, zcoord_tag cursor, bool snap_points,
                         bool divisions, int mode, float aperture, bool doc_settings,
                         void* view_setting, zpickresult* pick);

// Appends the pick's point text to a command buffer of PICK_TEXT_MAX bytes at
// *pos ("UITLNG" when a part that must be written does not fit).
void picked_point_text(char* buffer, int16_t* pos, const zpickresult* pick, bool division_form);
// Appends "(" path "," line ")"; without a path the parentheses only when forced.
void pick_ref_text(char* buffer, int16_t* pos, const char* path, int path_len, int16_t line,
                   bool force_parens);

// A mark from the free list appended to the current view's marks (null
// without a view); the caller fills marker, line and path.
zsnapmark* snapmark_new();
// Frees what the mark owns and puts it on the free list (already unlinked).
void snapmark_free(zsnapmark** mark);
// Frees every mark of a list.
void snapmark_list_free(zsnapmark** list);

void section_group_find(zitemtree* node, int kind, zitemtree** group_node, int16_t* number,
                        uint8_t* flag);
zitemtree* section_stroked_class_find(zitemtree* node);

// The pick aperture (PICK_APERTURE_MM) in design units of the view's
// display transform.
float pick_tolerance(const zview_tag* view);
