// DXF texts and dimensions: TEXT, ATTRIB and MTEXT entities as text items,
// DIMENSION entities as dimension items or copies of their blocks, and the
// rewriting of DXF control codes into the kernel's text notation.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/readers/dxf_entities.h"

struct zitem;
struct iostat;

struct zdxftext {
    zdxfentity h;
    float insert[3];
    float height;
    char text[DXF_NAME_BUF];
    float rotation;      // degrees
    float width;         // 1.0
    float oblique;       // degrees
    char style[DXF_NAME_BUF];
    int32_t generation;
    int32_t hjust;
    int32_t vjust;
    float align[3];
};

// MTEXT chunks beyond this many bytes are dropped.
constexpr int DXF_MTEXT_MAX = 65536;

struct zdxfmtext {
    zdxfentity h;
    char text[DXF_NAME_BUF];
    std::vector<std::string> chunks;
    char style[DXF_NAME_BUF];
    float insert[3];
    float direction[3];   // the text's x axis (11, 21, 31)
    bool has_direction;   // 11 or 21 was read
    float rotation;       // degrees (50), when no direction is given
    float height;
    float refwidth;
    int32_t attach;      // 1
    int32_t drawdir;     // 1
};

struct zdxfdimension {
    zdxfentity h;
    char block[DXF_NAME_BUF];     // with "[DIM]"
    char override_text[DXF_NAME_BUF];
    char style[DXF_NAME_BUF];
    zdxfdimstyle* dimstyle;       // the style in use (a table record or the own copy)
    float pt[7][3];               // 10 to 16
    float leader;
    float rotation;               // degrees
    float hdir;
    float oblique;
    float text_rotation;          // degrees
    int32_t type;
};

void dxf_text_read(iostat* ch, zdxftext* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_mtext_read(iostat* ch, zdxfmtext* rec, char* name, bool* valid, const zdxfcontext* cx);
// own receives the style copy of DSTYLE overrides.
void dxf_dimension_read(iostat* ch, zdxfdimension* rec, zdxfdimstyle* own, char* name, bool* valid,
                        const zdxfcontext* cx);

void dxf_text_to_item(const zdxftext* rec, zitem** out, zitem** fonts, const zdxftables* tables);
void dxf_mtext_to_item(zdxfmtext* rec, zitem** out, zitem** fonts, const zdxftables* tables);
void dxf_dimension_to_item(const zdxfdimension* rec, const zdxfheader* header, zitem** out, zitem** fonts,
                           zdxftables* tables, zdxfblock* blocks, int tuning);
// A copy of the dimension block's items.
void dxf_dimension_block_copy(const zdxfdimension* rec, zitem** out, zdxfblock* blocks);
// The display text of a dimension (DXF_NAME_BUF bytes in and out).
void dxf_dim_text(char* text, const char* style, const char* block, const zdxfheader* header,
                  const zdxftables* tables, zdxfblock* blocks, float value, bool block_text);
void dxf_dim_text_sort(std::vector<std::string>* sorted, std::vector<zcoord_tag>* places, const zitem* text);
float dxf_dim_text_height(const char* style, const char* block, const zdxfheader* header,
                          const zdxftables* tables, zdxfblock* blocks);

// A text item of text (control codes converted): type 41, justification 6,
// height 4.572, expansion 1.0. Null when no item could be made.
zitem* dxf_text_item_new(const char* text);
// Rewrites DXF control codes in place (DXF_NAME_BUF bytes); the change of length.
int dxf_control_codes(char* text);
// Takes the format codes out of a multi-line text: the font name and the
// bold and italic flags.
void dxf_mtext_codes(zdxfmtext* rec, char* font, int* bold, int* italic);
// The words of an MTEXT's text without its inline format codes: "\P" (and the
// column and line breaks "\N", "\X") become "{nl}", "\~" a blank, "\\", "\{"
// and "\}" their characters, "\S" stacks their text with "/", "\U+hhhh" the
// character; the codes with a value up to ";" (\f, \H, \C, \p, \A, \Q, \T,
// \W), the toggles (\L, \O, \K) and the grouping braces are removed. The font
// of a "\f" before the first word is given, with bold and italic.
std::string dxf_mtext_plain(const std::string& text, char* font, int* bold, int* italic);
// The control codes (dxf_control_codes) of a text of any length.
std::string dxf_control_codes_text(std::string text);
