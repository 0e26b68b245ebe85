// Rule-type labels along lines: the label text of a user rule type laid
// along each chain of that type, upright and centred, with the lines cut out
// under the texts; a label "( n , d )" draws the chain as n parallel copies
// d apart instead.
#pragma once

#include <cstdint>
#include <string>

struct zdoc_tag;
struct zfontdata;
struct zitem;
struct zscandata;

constexpr int LABELS_MAX = 100;   // labels along one chain at most

// The label of the chain's rule type: empty when the mode is 0, the chain's
// first item is not a line or bezier of a code 41..79, or the definition
// with that code has none. Gives its length.
int ruletype_label_get(int mode, zdoc_tag* doc, const zitem* chain, std::string* text);
// Reads "( n , d )": true with n in 1..100 and a finite d; anything else
// (another label, a count out of range) is a text label. The bounds are ours:
// a count of 0 would replace the chain by nothing, so its lines would vanish
// from the output, and a count past 100 or a distance that is no number
// would make copies no drawing can use.
bool label_parallel_form(const std::string& text, int* n, float* d);
// n copies of the chain d apart, centred on it (the chain itself in the
// middle for odd n); the chain is consumed.
zitem* chain_parallel_copies(zitem* chain, int n, float d);
// The template label: justification 7 beside the line, else 4; angle 0;
// measured with the font.
zitem* label_text_new(const char* text, float height, int16_t font_code, bool beside, zfontdata* font);
// The labels along the chain as exploded text pieces: as many as fit with
// the spacing (at most 100), the row centred on the chain; with align each
// label turns with the chain but never reads upside down. labels_only gives
// the chain its generation codes. Null when the chain is not longer than a label.
zitem* labels_along_chain(zdoc_tag* doc, zitem* chain, const char* text, float height, int16_t font_code,
                          float spacing, bool align, bool beside, bool labels_only, zfontdata* font);
// Removes the parts of the chain under each label's box.
void lines_clip_under_labels(const zitem* labels, zitem** chain);
// Labels of the chain for a drawing, with the display-format height,
// spacing and flags and the default font: a parallel form replaces the
// chain. With a scan that clips to a window the labels are cut to it; unless
// labels stand beside the lines the chain is then cut under them.
zitem* ruletype_labels_make(int mode, zdoc_tag* doc, const zscandata* scan, zitem** chain);
// The same for output at the given height (the spacing scaled with it).
zitem* ruletype_labels_for_output(zdoc_tag* font_doc, zdoc_tag* var_doc, float height, zitem** chain);
