// The measuring commands (DIStance, ANGle, RADius, DIAmeter, ANGLEOFFD) that
// make dimension items, ARRow, and the annotation and construction defaults
// (BDEfault, CDEfault). The commands gather the measured points and options;
// dimension layout places the text, arrows and extension lines.
#pragma once

#include <cstdint>

struct zarrowitem;
struct zdimitem;
struct zdoc_tag;

// One end of a dimension as the options give it.
struct zdimend {
    bool is_line;
    bool from_construction;
    float mx, my;   // measured point
    float ex, ey;   // extension point
    float nx, ny;   // unit normal (lines and the last segment)
};

// Kind, text size (SIZe or the default), text angle and slant, UNITTYPE,
// POSTYPE, RDSUFFIX, DIMROUND and the type code from the defaults.
void dim_init_from_options(zdoc_tag* doc, int kind, zdimitem* dim);
// End 1 or 2 of the current command. Codes: "UIDMIS", "UILLIN", "UILSHT"
// and the line readers' codes.
void dim_end_from_options(zdoc_tag* doc, int side, zdimend* end);
// The handler of DIStance, ANGle, RADius, DIAmeter and ANGLEOFFD.
void dim_cmd();
// ARRow.
void arrow_cmd();
// The options of an arrow (also read when an arrow is changed). Codes:
// "UIKCON", "UILCON", "UIDMIS".
void arrow_read_options(zarrowitem* arrow);
// BDEfault; for_dimension applies the options without listing the defaults.
void bdefault_apply(zdoc_tag* doc, bool for_dimension);
void bdefault_cmd();
// CDEfault.
void cdefault_cmd();
// "1/  (big fractions)", "2  (decimal places)" and the like into out (64 bytes).
void number_format_describe(char letter, int precision, char* out);
