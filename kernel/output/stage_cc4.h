// The CC4 stage of processed scans: the cut and crease lines of one die
// layout become the tool paths of a cutting table for its counter plate. The
// closed outline the cuts form is found; where creases end on cuts or on the
// outline, short tool-3 channel pieces are made (score ends); the outline
// itself, with relief angles and shaped connections between the score ends,
// becomes the tool-4 path. Output lines have type 40 and pointage 3 or 4.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zchainnode;
struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zscoreend;

struct zchannelstage {
    int32_t reserved;
    float channel_gap;        // CGAP
    float tool4_width;        // TW4
    float channel_width;      // TW1, or the mean of TW1 and TW2 when TW2 > 0
    float crease_margin;      // a copy of the tool-4 width for the score ends
    int16_t type_of_3;        // input type 3 is handled as this type (a crease)
    int16_t type_of_4;        // input type 4 likewise (a cut)
    float step;
    int16_t depth;            // section depth of the item stream
    zitem* tool4;             // the tool-4 path being built
    zitemtree* creases;       // crease section, keyed by line number
    zitemtree* cuts;          // cut section
    zitem* outline;           // the closed path along the cuts
    zitem* inner_cuts;        // copies of the cuts; later those off the outline
    zscoreend* outline_ends;
    zscoreend* cut_ends;
    zgeomline_tag rightmost;  // the cut that set the greatest abscissa
    float cut_xmax;
    float crease_xmin;
    int16_t counter;          // line numbers of the two sections
};

// The type a cut or crease of the stage counts as (input codes 3 and 4 mapped).
int16_t channel_input_type(const zchannelstage* r, int16_t type);

// Makes the record, reads "TW4", "TW1", "TW2" and "CGAP" (the first missing
// one stops the reading with its "PV" code) and attaches it (state 2).
void crease_channel_stage_init(zdoc_tag* doc, zchainnode* stage);
// One item of the stream (the caller's): cuts and creases are gathered; at
// the close of the outermost section the passes run and the output goes out
// in one blank-named section holding "TOOL3" and "TOOL4". Codes: "WILNON"
// (nothing to work on), "UINPTH" (no closed outline of 650 square mm),
// "PCC4JA" (no tool-4 path). The record is then made ready for the next
// section.
void crease_channel_stage_process(zdoc_tag* doc, zchainnode* stage, zitem* item);
// Frees the step's flat data record and clears its pointer.
void stage_data_release(zchainnode* stage);

// Appends the chains of the score ends to the output, each replaced by a copy.
void score_ends_emit(zchainnode* stage, zscoreend* list);
// Every item of the list with a radius above 500 becomes its chord.
void arcs_straighten(zitem* list);
