// The records of one knife run: the one-ups of the layout, the knife records
// that hold the coincident lines of touching one-ups with the placements that
// share them, the regions written beside the one-ups, and the run state that
// KNIfe, its measuring mode and OKNIFE share. Every record kind is recycled
// through a free list of its own.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/model/filter.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;
struct zplacement;
struct zsection_header;
struct zkniferecord;

// A region of knife items placed at one occurrence of a record.
struct zkniferegion {
    zkniferecord* record;
    zplacement* placement;
    zsize_tag box;            // the record's knife items placed by the placement
    int record_number;        // 1-based place of the record in the list
    zkniferegion* next;
};

// One one-up (placing node) of the work section, in tree order.
struct zknifeoneup {
    zitemtree* node;
    zsection_header* header;
    int16_t line;
    zsize_tag box;            // layout coordinates
    zkniferegion* regions;
    zknifeoneup* next;
};

// One placement reference of a side.
struct zknifeplace {
    zplacement* placement;
    zknifeplace* next;
};

// The one-ups on one side of a record; the j-th reference of every side of a
// record names the one-ups of the j-th occurrence of one arrangement.
struct zknifeside {
    zknifeplace* places;
    zknifeside* next;
};

// One line taking part in a knife.
struct zknifeseg {
    zknifeside* side;
    zitemtree* leaf;          // the line's leaf in its design
    zdoc_tag* doc;            // the design that holds the line
    int16_t line;
    int16_t type;             // translated into the layout's rule types
    bool mirrored;            // the translation was told its placement mirrors
    int16_t pointage;
    uint8_t subtype;
    zgeomline_tag seg;        // layout coordinates (first placement of its side)
    zknifeseg* next;
};

struct zkniferecord {
    zknifeside* sides;
    zknifeseg* segs;
    zitem* items;             // knife items, in the first side's design frame
    zdoc_tag* doc_a;          // designs of a pairing record
    zdoc_tag* doc_b;
    ztransform_tag pairing;   // second side's design in the first side's frame
    ztransform_tag xform;     // placement of the first one-up of the first side
    // The line the knife items take their rule type from: its design, its
    // type there, and whether its side mirrors against the placements the
    // record's regions are placed by. A region translates the type afresh
    // when its own placement mirrors otherwise.
    zdoc_tag* type_doc;
    int16_t design_type;
    bool type_mirror_rel;
    zkniferecord* next;
};

// The run state shared by KNIfe, its measuring mode and OKNIFE: set at each
// start, released on every exit.
struct zkniferun {
    float tolerance;          // coincidence tolerance (0.0254)
    float near;               // near distance (1.016)
    bool measuring;           // measuring mode: nothing changes, lengths are summed
    bool build;               // knife items are built (off with VARiable)
    bool near_found;          // a pair of lines lies near without coinciding
    bool overview;            // OKNIFE: OVERview
    zseldata filter;          // item filter of the run
    zdoc_tag* filter_doc;
    float measured;           // measuring mode: length saved
    std::vector<const zitem*> counted;   // measuring mode: lines already counted
    // Command mode: the design lines that are to take the keep type, held
    // back until the run is sure to write its knife sections.
    std::vector<std::pair<zdoc_tag*, zitemtree*>> retired;
};

constexpr float knife_tolerance_default = 0.0254f;
constexpr float knife_near_default = 1.016f;
constexpr float knife_near_step = 0.005f;   // near distance over the tolerance
constexpr int16_t knife_keep_max = 100;
constexpr int16_t knife_user_type_first = 41;
constexpr int16_t knife_user_type_last = 79;

extern zkniferun knife_run;

// Sets the run state to its start values (keep type 32767, default
// tolerance and near distance, command mode, items built, empty lists).
void knife_run_start();
// Releases the filter and the lists of the run state.
void knife_run_end();
// The coincidence tolerance and near distance of the knife searches (also
// the double-line pass's tolerances).
void knife_tolerance_set(float tolerance, float near);

// The rule type of a design's line in the layout: user types (41..79) of
// another document are carried over by the rule-type merge (mirror: the
// placement mirrors); others stay.
int16_t knife_ruletype_to_doc(zdoc_tag* design, const zitem* line, bool mirror);

// ---- Records (free lists)

zknifeplace* knife_place_new(zplacement* placement);
void knife_place_free(zknifeplace* place);
zknifeside* knife_side_new();
// Appends a placement to the side's references.
void knife_side_add(zknifeside* side, zplacement* placement);
int knife_side_count(const zknifeside* side);
zplacement* knife_side_at(const zknifeside* side, int j);
bool knife_side_has(const zknifeside* side, const zplacement* placement);
// A side holding the same references (fresh nodes).
zknifeside* knife_side_copy(const zknifeside* side);
zknifeseg* knife_seg_new();
zkniferecord* knife_record_new();
// Frees the record with its sides, segments and knife items.
void knife_record_free(zkniferecord* rec);
void knife_records_free(zkniferecord** list);
zkniferegion* knife_region_new();
void knife_region_free(zkniferegion* region);
zknifeoneup* knife_oneup_new();
// Frees the one-ups with their regions.
void knife_oneups_free(zknifeoneup** list);
// The one-up whose placing node has the placement, or null.
zknifeoneup* knife_oneup_of(zknifeoneup* list, const zplacement* placement);
