// Font codes of a document without gaps: the codes of its font entries
// become 41, 42, ... in the order of their codes, and its texts and
// dimensions follow.
#pragma once

struct zdoc_tag;

// Renumbers the document's font codes from 41 up without gaps, rewriting the
// font codes of the texts and dimensions of its tree (placed designs keep
// theirs) and the entries TYPES.F<n>., then reloads the font table. Codes
// that no entry has are left as they are.
void font_codes_compact(zdoc_tag* doc);
