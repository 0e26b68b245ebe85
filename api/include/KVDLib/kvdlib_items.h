// Item records that cross the library's interface: the item kinds, the part
// every item begins with and the record of each kind. The kernel uses the
// same definitions; routines on items are the kernel's and are not declared here.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"
#include "KVDLib/kvdlib_text.h"

struct zbridgepattern;  // shared, use-counted bridge pattern (kernel/core/bridge_pattern.h)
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
    int16_t end_marks;    // bit 1 / bit 0: no arrowhead at p1 / p2; bit 3 / bit 2: diamond at p1 / p2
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
// The subtype is the kind of file shown (1 print item, 2 design, 3 3D,
// 4 manufacturing).
struct zfilewinitem : zitem {
    int32_t file_number;
    uint32_t layers;       // layer word: the layers of the file that are shown
    int32_t position;      // 0..8 of a 3x3 grid, row*3 + column, 4 the centre
    int32_t orientation;   // 0..3 quarter turns, or 5 and 6
    float scale;
    int32_t side;          // side-up code of the file shown
    float value1;          // margin; scaled with the window when the subtype is 6
    float value2;          // second layer value; scaled as value1
    ztextstrblk_tag* name; // the file name (subtype 5), owned
    zwinbox window;
};
