// Items and item lists: the item record of every kind, the life cycle of one
// item (new, copy, free), item lists and item streams (flat forms of nested
// sections), and the pooled chain nodes with their item sequences.
// Every section owns its items; everything that moves geometry passes plain item lists.
#pragma once

#include <cstdint>

#include "kernel/geom/geom_types.h"
#include "kernel/model/textchain.h"

struct zbridgepattern;  // shared, use-counted bridge pattern (kernel/ruletypes/bridge_pattern.h)
struct zpicture;        // shared picture record of a picture item (rule types and images)
struct zdoc_tag;        // a document (kernel/model/document.h)

// Item kinds, stored as 32 bits in every item.
enum zitemtype : int32_t {
    TNULL = 0,       // null item; in an item stream it closes the innermost open section
    TLINE = 1,       // straight line or circular arc
    TSECTION = 2,    // section item: opens a sub-section, or includes another design file
    TPLOTTEXT = 3,   // text
    TARROW = 4,
    TDISTANCE = 5,   // dimensions 5 to 8
    TANGLE = 6,
    TRADIUS = 7,
    TDIAMETER = 8,
    TCONLINE = 9,    // construction line or circle
    TMASK = 10,      // rotated rectangle
    TBEZIER = 11,
    TIMAGE = 12,     // picture
    TFILEWIN = 13,   // window onto a numbered file
};
constexpr int itemtype_count = 14;

// The part every kind begins with. An item is allocated as exactly the record
// of its kind (one of the records below, each deriving from zitem) and never
// changes kind. The 16-bit fields after `line` carry other names in some kinds
// (a text's seq/font/just, a section's class, a construction item's mode).
struct zitem {
    zitem* link;          // next item of the list, null at the end
    zitemtype kind;
    union {
        int16_t line;     // line number in its section (1..30000 in a tree, 0 when fresh)
        int16_t seq;      // text and bezier bodies: the item's line number
    };
    union {
        int16_t type;     // rule-type code, or text/dimension type code (selects the font)
        int16_t font;     // text: font code
        int16_t sclass;   // section item: section class (1000 marks a group)
    };
    union {
        int16_t pointage; // line thickness in points; file window subtype
        int16_t just;     // text: justification (row*3 + column; 6 bottom left)
        int16_t mode;     // construction item: 0 line, 1 ccw circle, 2 cw circle
    };
    union {
        uint8_t subtype;  // sub-kind of a rule (0 none)
        uint8_t flags1;
    };
    union {
        uint8_t relayout; // line: bridge re-layout mode when a transform changes its length
        uint8_t flags2;
    };
};

// TLINE: a line or arc with its shared bridge pattern (use-counted, null for none).
struct zlineitem : zitem {
    zbridgepattern* bridges;
    zgeomline_tag seg;
};

constexpr int section_name_len = 10;
constexpr int section_path_len = 260;

// TSECTION: opens a sub-section in a stream, or includes another design file.
struct zsectitem : zitem {
    zsize_tag extent;
    char name[section_name_len];       // blank-padded, no terminator
    uint8_t include;                   // 1 = includes another design file (path)
    uint8_t spare;
    char path[section_path_len];       // zero-terminated file path when include is set
    int16_t stroke;                    // stroke code: code mod 10 above 0 strokes the outline
    float stroke_width;
    ztransform_tag placement;          // where the included design is placed
};

// Text placement: the part of a text body that transforms and extents use
// (also embedded in dimension items).
struct ztextplace {
    float size;       // text height; negative marks mirrored text until a transform normalises it
    float angle;      // radians, counter-clockwise
    float slant;      // slant angle of the characters, radians
    zcoord_tag pos;   // anchor of the justification
    float width;      // measured extent of the text in its font
    float height;
};

// TPLOTTEXT: the text body. seq (line), font (type) and just (pointage) and the
// two flag bytes are the common part. Also filled stand-alone by the exported API.
struct zplottext : zitem {
    float size;
    float angle;
    float slant;
    zcoord_tag pos;
    float width;
    float height;
    float font_ref;       // character spacing handed to text measuring (a fraction of the size)
    float expansion;      // width expansion factor (1.0 by default)
    int16_t spare;        // cleared at creation
    ztextstrblk_tag* text;
    ztextstrblk_tag* text2;
    ztextstrblk_tag* text3;
};

// TARROW.
struct zarrowitem : zitem {
    zcoord_tag start;
    zcoord_tag end;       // the tip
    float head_size;
    float size2;
    float sweep;          // sweep of the shaft; 0 for a straight shaft
    int32_t flags;        // 4 selects the wide head
};

constexpr int dim_text_max = 132;

// TDISTANCE to TDIAMETER: a dimension with its text placement and display
// text. p1, p2 are the first and second measured points (on the dimension
// line), p3, p4 the first and second extension points; for an angle the legs
// run p1-p3 and p2-p4, for a radius or diameter p4 is the centre.
struct zdimitem : zitem {
    float value;          // the measured value the display text shows
    uint16_t numfmt;      // number format: letter class*4096 + width*16 + decimals
    uint16_t numfmt2;     // format of the second value
    int16_t unit_type;    // 0 document unit, 1 inch, 2 mm, 3..8 dual units
    int16_t postype;      // 0 text centred, 1 and 2 placed text
    ztextplace place;     // the dimension text's placement
    int32_t dim_kind;     // 5 to 8
    zcoord_tag p1;
    zcoord_tag p2;
    zcoord_tag p3;
    zcoord_tag p4;
    float length1;        // first and second end lengths (negative: arrow from outside)
    float length2;
    float length3;        // shaft width; scaled only when positive
    int16_t rounding;     // inch values rounded to 1/rounding when above 0
    int16_t suffix_mode;
    int16_t head_type;
    int16_t head_size;    // head size code
    int16_t text_len;
    char text[dim_text_max];  // "{V}" marks where the measured value goes
};

// TCONLINE: a construction line through `point` along `vector` (mode 0), or a
// construction circle about `point` whose radius vector is `vector` (mode 1 or 2).
struct zconline : zitem {
    zcoord_tag point;
    zcoord_tag vector;
};

// TMASK: a rotated rectangle.
struct zmaskitem : zitem {
    zcoord_tag origin;
    zcoord_tag direction;  // its length is kept by transforms
    float length1;
    float length2;
};

// TBEZIER: a cubic bezier; seq (line), type and pointage are the common part.
struct zbezier : zitem {
    zcoord_tag start;
    zcoord_tag control1;
    zcoord_tag control2;
    zcoord_tag end;
};

// TIMAGE: a picture. item_new clears the whole body.
struct zimageitem : zitem {
    ztransform_tag placement;  // the picture's pixel frame in the drawing
    int32_t filler1;
    uint8_t corners_set;
    uint8_t filler2[3];
    zcoord_tag pixels;         // width and height in pixels
    zcoord_tag dpi;            // x and y resolution
    zcoord_tag corners[4];     // c0, c1 along the bottom, c2, c3 along the top (c2 above c0)
    int32_t filler3;
    ztextstrblk_tag* text;     // owned
    int32_t filler4;
    zpicture* picture;         // shared picture record, use-counted by the item tree
    int32_t filler5;
};

// The window of a file window: after a transform x0, y0 are the minima.
struct zwinbox {
    float x0;
    float y0;
    float x1;
    float y1;
};

// TFILEWIN: a window onto a numbered file; `pointage` is its subtype.
struct zfilewinitem : zitem {
    int32_t file_number;
    int32_t filler1;
    int32_t position;      // 0..8 of a 3x3 grid, row*3 + column, 4 the centre
    int32_t orientation;   // 0..3 quarter turns, or 5 and 6
    float scale;
    int32_t filler2;
    float value1;          // scaled with the window when the subtype is 6
    float value2;
    ztextstrblk_tag* name; // the file name (subtype 5), owned
    zwinbox window;
};

// Typed views of an item of a known kind.
inline zlineitem* item_as_line(zitem* it) { return static_cast<zlineitem*>(it); }
inline const zlineitem* item_as_line(const zitem* it) { return static_cast<const zlineitem*>(it); }
inline zsectitem* item_as_section(zitem* it) { return static_cast<zsectitem*>(it); }
inline const zsectitem* item_as_section(const zitem* it) { return static_cast<const zsectitem*>(it); }
inline zplottext* item_as_text(zitem* it) { return static_cast<zplottext*>(it); }
inline const zplottext* item_as_text(const zitem* it) { return static_cast<const zplottext*>(it); }
inline zarrowitem* item_as_arrow(zitem* it) { return static_cast<zarrowitem*>(it); }
inline const zarrowitem* item_as_arrow(const zitem* it) { return static_cast<const zarrowitem*>(it); }
inline zdimitem* item_as_dim(zitem* it) { return static_cast<zdimitem*>(it); }
inline const zdimitem* item_as_dim(const zitem* it) { return static_cast<const zdimitem*>(it); }
inline zconline* item_as_conline(zitem* it) { return static_cast<zconline*>(it); }
inline const zconline* item_as_conline(const zitem* it) { return static_cast<const zconline*>(it); }
inline zmaskitem* item_as_mask(zitem* it) { return static_cast<zmaskitem*>(it); }
inline const zmaskitem* item_as_mask(const zitem* it) { return static_cast<const zmaskitem*>(it); }
inline zbezier* item_as_bezier(zitem* it) { return static_cast<zbezier*>(it); }
inline const zbezier* item_as_bezier(const zitem* it) { return static_cast<const zbezier*>(it); }
inline zimageitem* item_as_image(zitem* it) { return static_cast<zimageitem*>(it); }
inline const zimageitem* item_as_image(const zitem* it) { return static_cast<const zimageitem*>(it); }
inline zfilewinitem* item_as_filewin(zitem* it) { return static_cast<zfilewinitem*>(it); }
inline const zfilewinitem* item_as_filewin(const zitem* it) { return static_cast<const zfilewinitem*>(it); }
inline bool item_is_dimension(const zitem* it) { return it->kind >= TDISTANCE && it->kind <= TDIAMETER; }
// A line/arc or bezier item (the two curve kinds).
inline bool item_is_curve(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }

// Size in bytes of the record of a kind (0 for a kind outside 0..13).
int item_record_size(int kind);

// ---- Single items ----

// Allocates the record of the kind (0..13), stores it through `out` and returns it:
// link null, kind set, and the per-kind fields the callers rely on cleared
// (a picture's whole body is zero). A kind outside 0..13 gives null.
zitem* item_new(zitem** out, zitemtype kind);
// A new section item: line 0, class 0, empty extent, ten-blank name, not an
// include, stroke 0, stroke width 0; the placement is left for the caller.
zitem* item_new_section();
// A picture item (whole body zero); when none results the error code goes to
// the export writers' error set and null is returned.
zitem* picture_item_new(zitem** out, int32_t error_code);
// A deep copy: link cleared, text chains duplicated, the bridge pattern's use raised.
zitem* item_copy(const zitem* item);
// Frees what the item owns, then the record; the pointer is cleared.
void item_free(zitem** item);
int16_t item_line_number(const zitem* item);
// n below 1 leaves the item alone; otherwise type = 1000 + n, except a text or
// dimension of type 41..79 which gets type*1000 + n - 39000 unless above 32767.
void item_type_from_number(int n, zitem* item);

// ---- Item lists (the head is passed by pointer where the list changes) ----

zitem* itemlist_append(zitem** head, zitem* item);
void itemlist_append_tail(zitem* item, zitem** head, zitem** tail);
void itemlist_join_tail(zitem* chain, zitem** head, zitem** tail);
void itemlist_concat(zitem* chain, zitem** head);
zitem* itemlist_push(zitem** head, zitem* item);
void itemlist_tail(zitem* list, zitem** last);
int itemlist_count(const zitem* list);
int itemlist_count_top(const zitem* stream);
bool itemlist_contains(const zitem* item, const zitem* list);
bool itemlist_has_line(const zitem* list);
// Takes a member out without freeing it; returns the new head when it was
// first, else its predecessor.
zitem* itemlist_unlink(zitem* item, zitem** head);
void itemlist_delete(zitem** head, zitem** item);
zitem* itemlist_copy(const zitem* list);
zitem* itemlist_copy_type(int16_t type, const zitem* list);
zitem* itemlist_extract_type(int16_t type, zitem** head);
void itemlist_delete_type(int16_t type, zitem** head);
void itemlist_drop_untyped(bool also_no_pointage, zitem** head);
void itemlist_drop_short(zitem** head, int16_t* count, float limit);
void itemlist_drop_tiny(zitem** head);
void itemlist_drop_tiny_n(zitem** head, int16_t* count);
void itemlist_drop_last(zitem** head);
void itemlist_free_first(zitem** head);
void itemlist_free(zitem** head);
void itemlist_fill_pointage(zitem* list, int16_t value);
void itemlist_fill_type(zitem* list, int16_t value);
void itemlist_fill_type_pointage(zitem* list, int16_t pointage, int16_t type);
// Turns the list into a one-level group stream: section "G" (class 1000) in
// front, a null item at the end.
void itemlist_wrap_group(zitem** head);
// Reversed stream, every section still opened by its section item and closed
// by its null item; line numbers mirrored per section (the top level only
// with the renumber-top flag). With the move flag the source is consumed.
void itemlist_reverse_nested(zitem** head, bool move, bool renumber_top, zitem** out);
void int_put(int32_t value, int32_t* out);
zcoord_tag* mem_new8(zcoord_tag** out);

// ---- Chain nodes and item sequences ----

struct zchainnode {
    int32_t word1;        // cleared at allocation
    int16_t step;         // step code of a processed-scan pipeline step
    zchainnode* next;
    int32_t word2;        // cleared at allocation
    zitem* hint;          // item from which the search for the last item starts (null: head)
    int32_t filler;
    int32_t in_use;       // 1 while allocated; in a pipeline step: take input from the next step
    zitem* items;         // head of the node's item sequence
    void* stage;          // further per-step data of the pipeline that owns the node
    int32_t count;
    int32_t flags;
};

// Takes a node from the process-wide free list (else allocates one).
zchainnode* chainnode_alloc(zchainnode** out);
// Puts every node of a `next` chain back on the free list; item lists are not freed.
void chainnode_list_free(zchainnode** head);
void itemseq_append_null(zchainnode* node);
zitem* itemseq_append_item(zchainnode* node, zitem* item);
void itemseq_append_chain(zchainnode* node, zitem* chain);
// A new line/arc item whose body (line to the end of seg) is copied from `body`.
zitem* itemseq_append_line(zchainnode* node, const zlineitem* body);
zitem* itemseq_append_include(zchainnode* node, const char* name10);
