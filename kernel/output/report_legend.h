// Report legend graphics: a sample of a rule line ("#LTLINE "), of a hatch
// ("#HTLINE "), of a grid rail ("#GRDLINE") or of a rubber colour
// ("#RTLINE "), drawn in place of a report text, fitted to the text's box
// and following its direction. The hatch and grid requests name an entry of
// the table their builtin filled for the current document.
#pragma once

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zplottext;

constexpr int LEGEND_HATCH_CLASS = 903;   // class of the "HAT" section
constexpr int LEGEND_LINE_TYPE = 24;      // grid rails
constexpr int LEGEND_BOX_TYPE = 14;       // rubber colour box
constexpr int LEGEND_RUBBER_COLOUR = 192; // a rubber type without a colour

// The line legend of "#LTLINE k x t p" (or "#LTLINE 3 x t name"): a line of
// type t through the text's box along its direction, as long as the box; for
// kind 3 the line expanded as a special rule of the named document of the
// chain (the plain line when there is none). Null for a request that does
// not parse. The result is the caller's.
zitem* report_line_legend(zdoc_tag* doc, const char* request, float xscale, const zplottext* text);
// The hatch legend of "#HTLINE n": a "HAT" section hatched with entry n of
// the hatch table; null without the document, the table or the entry.
zitemtree* report_hatch_legend(zdoc_tag* doc, const char* request, float xscale, const zplottext* text);
// The grid legend of "#GRDLINE n": a "GRID" section holding "MOD" with the
// rail of cell n of the grid table, scaled into the box; null without it.
zitemtree* report_grid_legend(zdoc_tag* doc, const char* request, float xscale, const zplottext* text);
// The rubber colour legend of "#RTLINE n": the box round the text as four
// lines of type 14; *section_class becomes 1000 plus the number of the rubber
// type's colour ("RUBT.R<n>.COLOR", 192 when undefined) in the colour table.
zitem* report_rubber_legend(zdoc_tag* doc, const char* request, const zplottext* text, int* section_class);
