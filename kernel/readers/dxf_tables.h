// DXF tables, attributes and fonts: the records of the TABLES section
// (dimension styles, layers, line types, text styles), the header every
// entity record begins with, the reader's state for one read, the mapping
// of layer, line type and colour to attribute entries (rule types) and the
// font list of a drawing with the map from DXF font files to font names.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/readers/dxf_lines.h"

struct zitem;
struct iostat;

constexpr int DXF_NAME_BUF = DXF_LINE_BUF;

// The fields every entity shares.
struct zdxfentity {
    char layer[DXF_NAME_BUF];     // 8
    char ltype[DXF_NAME_BUF];     // 6, "BYLAYER" by default
    float elevation;              // 38, times the unit factor
    float thickness;              // 39, times the unit factor
    int32_t colour;               // |62|, 256 by default
    int32_t hidden;               // set by the attribute mapping
    int32_t paper;                // 67
    float extrusion[3];           // 210, 220, 230; (0, 0, 1) by default
};

struct zdxflayer {
    char name[DXF_NAME_BUF];
    int32_t flags;
    int32_t colour;
    int32_t off;
    char ltype[DXF_NAME_BUF];
    zdxflayer* next;
};

struct zdxfltype {
    char name[DXF_NAME_BUF];
    int32_t flags;
    zdxfltype* next;
};

struct zdxfstyle {
    char name[DXF_NAME_BUF];
    int32_t flags;
    float height;
    float width;
    float oblique;
    int32_t generation;
    float last_height;
    char font[DXF_NAME_BUF];
    char bigfont[DXF_NAME_BUF];
    zdxfstyle* next;
};

struct zdxfdimstyle {
    char name[DXF_NAME_BUF];
    int32_t flags;
    char texts[5][DXF_NAME_BUF];  // groups 3 to 7
    float scale;                  // 40, set by the overrides of a dimension only
    float f41[8];                 // 41 to 48 (41 the arrow size)
    float f140[8];                // 140 to 147 (140 text height, 144 length factor)
    int32_t i71[8];               // 71 to 78 (78 zero suppression)
    int32_t i170[9];              // 170 to 178
    int32_t i270[6];              // 270 to 275 (270 unit format, 271 decimal places)
    zdxfdimstyle* next;
};

struct zdxftables {
    zdxfdimstyle* dimstyles;
    zdxflayer* layers;
    zdxfltype* ltypes;
    zdxfstyle* styles;
};

// HEADER values of a drawing.
struct zdxfheader {
    float measurement;   // -1 until $MEASUREMENT
    float dimtxt;        // 4.572
    float dimscale;      // 1.0
    float aligned;       // 0
    float lfac;          // 1.0
};

// The state of one read; set at the start of every read (one read at a time).
struct zdxfreadstate {
    float unit;                      // 1.0, or 25.4 for inch tuning
    int32_t sections;                // counter of generated section names
    int32_t hide_off;                // tenth value of the tuning line
    int32_t tuning;                  // ninth value of the tuning line
    int16_t ruletype;                // current rule type
    int16_t stroke;                  // current stroke
    char ltype[DXF_NAME_BUF];        // current line type
    int32_t colour;                  // current colour
    char byblock_ltype[DXF_NAME_BUF];
    int32_t byblock_colour;
    int64_t items;                   // items made by this read
    ztransform_tag paper;            // paper-space transform
    int32_t viewport_armed;
    int64_t blocks_at;               // position after 2/BLOCKS, -1 unknown
    zdxfentity last;                 // the header of the entity mapped last, as it was read
    bool last_mapped;                // set by each mapping of an entity (not of a block header)
};
extern zdxfreadstate dxfrs;

// Items one read may make (20 million); more gives "UILSPA". Copies of
// exploded blocks that hold exploded blocks grow as powers of two.
extern int64_t dxf_item_limit;

// Sets the state to its start values (the hide flag is kept).
void dxf_state_reset();
// The next generated section name: two or three letters and the counter plus 1.
void dxf_section_name(const char* letters, char* name);

void dxf_entity_init(zdxfentity* entity);
// Stores one shared group code (6, 8, 38, 39, 62, 67, 210, 220, 230); others are ignored.
void dxf_entity_common(zdxfentity* entity, const zdxfpair* pair);

void dxf_tables_read(iostat* channel, char* code6, zdxftables* tables);
void dxf_dimstyle_table_read(iostat* channel, char* code6, zdxftables* tables);
void dxf_layer_table_read(iostat* channel, char* code6, zdxftables* tables);
void dxf_ltype_table_read(iostat* channel, char* code6, zdxftables* tables);
void dxf_style_table_read(iostat* channel, char* code6, zdxftables* tables);
// New records (dimension style with its defaults); null and "ERROR!" without memory.
zdxfdimstyle* dxf_dimstyle_new(char* code6);
zdxflayer* dxf_layer_new(char* code6);
zdxfstyle* dxf_style_new(char* code6);
zdxflayer* dxf_layer_copy(const zdxflayer* layer, char* code6);
// Stores a dimension-style group into its field; other codes are ignored.
void dxf_dimstyle_set(zdxfdimstyle* style, const zdxfpair* pair);
// The last style named name, else the first; an empty list gets a default head.
void dxf_dimstyle_find(const char* name, zdxftables* tables, zdxfdimstyle** out, char* code6);
zdxflayer* dxf_layer_find(const char* name, zdxftables* tables);

// Sets the current line type, colour, rule type (the attribute entry's
// position, a new entry appended when none matches) and stroke, and the
// entity's hidden flag. A paper-space entity moves to the layer "ps"+name.
void dxf_attr_map(zdxfentity* entity, zdxftables* tables, zitem** attrs, char* code6);
// The same on a copy of a block header (the header keeps its layer).
void dxf_block_attr_map(const zdxfentity* header, zdxftables* tables, zitem** attrs, char* code6);

struct zdxfblock;
// Frees every table record and each block record with the items it still owns.
void dxf_tables_free(zdxftables* tables, zdxfblock** blocks);

void dxf_font_list_init(zitem** fonts);
void dxf_font_add(zitem** fonts, const char* name);
void dxf_font_code(const char* name, const zitem* fonts, int* code);
void dxf_style_fonts_map(zitem** fonts, const zdxftables* tables);
void dxf_font_map(const char* file, char* psname, float* height_factor, float* expansion);
void dxf_style_font_file(const char* style, char* file, const zdxftables* tables);
