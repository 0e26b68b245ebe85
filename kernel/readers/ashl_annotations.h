// ASHL import of the objects that do not become single lines: text blocks,
// balloons, tolerance frames, hatches and ellipses. The drawing import
// (ashl_import) names and numbers the sections these return.
#pragma once

#include <cstdint>

struct vtlObject;
struct zashltuning;
struct zdoc_tag;
struct zitem;
struct zitemtree;

// Text block to one text item at line; null when its runs hold no text.
zitem* ashl_text(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, int line, double mm);
// Balloon to a labelled leader in a new section; null without text.
zitemtree* ashl_balloon(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, double mm);
// Tolerance frame to a new section holding its text.
zitemtree* ashl_gdt(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, double mm);
// Hatch to a section with its outline "OL" and its hatch lines "IL"; null
// without a boundary.
zitemtree* ashl_hatch(const zashltuning* t, const vtlObject* object, zdoc_tag* doc, double mm);
// Ellipse to a section of arcs within 0.05 of it; null when no arcs result.
zitemtree* ashl_ellipse(const zashltuning* t, const vtlObject* object, double mm);
// Font key: "TTF " and "BI", "B", "I" or "R" (key holds 8 bytes).
void ttf_style_key(bool bold, bool italic, char* key);
// The text size, font name (up to 199 characters) and bold and italic flags
// of a run's first character style; false when the run has none.
struct vtlTextRun;
bool ashl_run_char_style(const vtlTextRun* run, float* height, char* font_name, bool* bold, bool* italic);
// Font code and font of a drawing font name through the tuning's font map,
// else the document's default font.
struct zfontdata;
zfontdata* ashl_font(const zashltuning* t, zdoc_tag* doc, const char* name, bool bold, bool italic,
                     int16_t* code);
