// Tear tapes and perforations that run along a face outline merged into it,
// crease chains and face holes made consistent with a face outline before the
// faces are meshed: crease chains cut back where their bands run into the
// outline or into other creases, and hole chains that only trace the outline
// dropped. None sets a message code.
#pragma once

struct zcontour;
struct zdoc_tag;
struct zface;
struct zfolddesign;
struct zitem;
struct zregion;

// Merges the tapes (contours whose first item spans the tape: a second item,
// and pointage above 2 or code 205) into the outline: runs of outline items
// along a perforation tape are joined into one item; an outline item of code
// 1 or 3 longer than 5 that lies along a tape's first item is replaced by
// its part before the tape, the tape's cut items (code 1) in order along it
// and its part after the tape. A tape is used once when it covers more than
// 0.3 of the item. Connectors of code 102 become cuts. True when the
// outline changed.
bool outline_merge_tapes(const zfolddesign* design, const zcontour* tapes, zitem** outline);

// Cuts the chain where it or its band (offsets by the crease band width of
// its rule type on both sides) crosses the items of the offset outline (items
// of code 14 left out): the part beyond the first crossing at or after its
// middle and the part before the last crossing before its middle go. True
// when the chain was cut.
bool crease_chain_cut_at_band(const zfolddesign* design, const zitem* offset_outline, zcontour* chain);

// Where three or more chain ends meet (within 0.2 of the board's band
// clearance), the two ends that continue each other most stay and every other
// chain is shortened at that end so that its band clears theirs, or dropped
// when too short for it. Changed chains are joined and followed again.
void crease_chains_trim_junctions(const zfolddesign* design, zcontour** chains);

// Trims junctions, then (with clip and a counter-clockwise outline) clips each
// chain to the outline's region and cuts it at the outline offset inward by
// 0.045 (crease_chain_cut_at_band). Empty chains are dropped.
void crease_chains_cut_to_outline(const zfolddesign* design, const zitem* outline, bool clip, zcontour** chains);

// Each chain is cut against the outline of every face (not marked for
// removal) whose box overlaps it, with clip, and its pieces against every
// closed section outline of the list whose box overlaps them within 0.005,
// without clip; the pieces, in order along their chain, replace the chains
// when a face applied. Junctions are trimmed last.
void crease_chains_cut_per_face(const zfolddesign* design, zface* faces, const zcontour* sections,
                                zcontour** chains);

// The chains (consumed) clipped to the outline's region, followed again, cut
// as crease_chains_cut_to_outline with clip, and returned joined as one list.
zitem* crease_chains_clip_and_cut(const zfolddesign* design, const zitem* outline, zcontour** chains);

// Each end of each chain that stops on a contour of the others list (the
// last whose box holds it and that passes through it) is carried one item
// further along that contour when one way on continues the chain straight
// (direction cosine above 0.95) and the other does not: the item, with the
// chain end's rule type and pointage, is added to the chain; the contour
// keeps the other way and the rest becomes a new contour of the list.
void chains_continue_through(zcontour* chains, zcontour** others);

// Each chain (the list is consumed) goes to the contour whose construction
// items (code 13) come nearest to its ends or mid point; then each contour's
// cut items (code 1) are followed into chains, turned to run its way,
// ordered along it by their mid points and appended to its items.
void chains_attach_nearest(zcontour* contours, zcontour** chains);

// The tear contours (positive rule type other than 107) over each face become
// its holes: their cut items (all items when they have none and are not
// construction lines) clipped to the face, their ends carried 1.5 calipers on
// and clipped again, followed into chains; with holes already there the two
// are merged (tear items along a hole dropped, code 205 dropped) and cut
// clear of the outline. The inside section is refilled (or built) and the
// face's copies take the new holes.
void face_holes_from_tears(zdoc_tag* doc, zfolddesign* design, const zcontour* tears);

// Hole chains every item of which lies with its mid point within 0.2 of the
// face outline are dropped from the face's holes.
void face_holes_drop_on_outline(zface* face);

// Tear bands over a face's regions: for each band contour (rule type 107)
// reaching the outline, its part inside the face and the rule-4 chain beside
// it (the nearest whose middle lies within 12.71 of the band), also clipped
// to the face, close into a counter-clockwise loop with two lines of type
// 107; its interior point must lie inside the face (0.01). The loop is
// narrowed to the strip between the rule-4 part and that part's inward
// offset by the board fold offset + 0.5 (skipped unless more than half of
// the offset stays inside the loop). Regions whose path carries a rule-4
// item of the strip and that hold its type-107 items lose the strip; the
// first of them becomes the strip, with the band's items inside it as extra
// items, the others are released. Returns whether a band was applied.
bool region_band_pass(const zfolddesign* design, const zitem* outline, const zcontour* rule4,
                      const zcontour* bands, zregion** regions);
