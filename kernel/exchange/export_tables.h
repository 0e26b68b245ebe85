// Export and font tables: the DXF export layer table ("DXFOUTDEF" or the
// table the command's TUNE names), the font table ("TBLFONT") and the style
// colour table ("TBLSTYDF"), each read whole into a list the caller owns;
// and two text helpers of the encoded record lines.

#pragma once

#include <cstdint>

struct zfontentry;
struct zcolourentry;

constexpr int DXFOUTDEF_NAME_LEN = 512;
constexpr int DXFOUTDEF_INPUT_LEN = 1024;

// One entry of the DXF export layer table.
struct zdxfoutdef {
    char out_layer[DXFOUTDEF_NAME_LEN];      // "*" keeps the item's layer
    char out_line_type[DXFOUTDEF_NAME_LEN];  // "*" writes "CONTINUOUS"
    int32_t out_colour;                      // -1 keeps the colour of the item
    char in_layer[DXFOUTDEF_INPUT_LEN];      // "*" matches any layer
    int32_t in_code;                         // -1 matches any rule type
    zdxfoutdef* next;
};

constexpr int TBLSTYDF_MAX_LINE = 18;   // the style line numbered 18 ends the table
constexpr int TBLSTYDF_TEXT_MAX = 19;

// The DXF export layer table of the current command (its TUNE text, else the
// logical name "DXFOUTDEF"), in file order; null when it cannot be opened or
// holds nothing. Lines come in pairs: "code layer" then "colour linetype
// layer"; a missing word ends the table after its entry.
zdxfoutdef* dxfoutdef_read();
// The same from a named table.
zdxfoutdef* dxfoutdef_read_named(const char* name);
void dxfoutdef_free(zdxfoutdef** list);

// The font table: one entry for each indented line of two words (file name,
// face name with "_" as blank), in reverse file order; null when there is none.
zfontentry* tblfont_read();
void tblfont_free(zfontentry** list);

// Appends the style colours of "TBLSTYDF" (named "*" + the style text, black
// 100) to the list; *first receives 1001 + the colours already in the list and
// *last the index of the last style line read (17 when the table has 19 or
// more). Sets no message code.
void tblstydf_read(zcolourentry** list, int* first, int* last);

