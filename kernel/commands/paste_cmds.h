// PASTE and PASTED: copies kept in the paste area (the root section "PASTE",
// one entry "P<n>" per stored copy) come back into the design at the current
// position; PASTE ENDPT swaps an entry's single picture into existing
// pictures, and PASTE in a layout turns included one-ups into one-up groups.
#pragma once

struct zdoc_tag;
struct zitemtree;

// PASTE n ITEMREF | ENDPT refs [TOP|BOTtom|LEFt|RIGht|CENter] [LAYERs], with
// the transform options and POSition. "UIDMIS" without ITEMREF or ENDPT,
// "WILNON" without a paste entry n.
void paste_cmd();
// PASTED n SECtion name: copies the named sub-section of entry n. "UIDMIS"
// without SECtion, "WILNON" when the entry or the sub-section is missing.
void pasted_cmd();

// Gives the placeholder sections (class 909) inside the pasted section new
// names "B<k>" for their entry at line 500, k counting on from one more than
// the highest placeholder number of the document; nothing changes while the
// document has no numbered placeholder.
void placeholder_names_after_paste(zdoc_tag* doc, zitemtree* pasted);
// Carries the fold angles stored with a paste entry ("FOLDC.A<k>") to the
// creases (rule type 2) of the pasted section: "FOLDA." is made anew with
// NFOLDS, I<k>$ (the crease's reference text), A<k> and BASEF$ (the leftmost
// crease with an angle; "0" when none has one); "FOLDC." is deleted.
void paste_fold_angles(zdoc_tag* doc, int folds, zitemtree* pasted);
