// Processed-scan pipelines: the chain of processing steps an item passes
// before a processed scan hands it out (bridge stages, the stretch step and
// the numbered manufacturing stages), built from the options PIPe, PROcess
// and STRetch or by inserting steps; and the collectors that drain a
// processed scan into an item tree.
#pragma once

#include <cstdint>

struct zitem;
struct zdoc_tag;
struct zitemref;
struct zitemtree;
struct zseldata;
struct zscandata;
struct zchainnode;

// Step codes besides the numbered stages 1..15.
enum zstepcode : int16_t {
    STEP_TERMINAL = 0,
    STEP_BRIDGES = -1,
    STEP_PBRIDGES = -2,
    STEP_DIMENSION = -3,
    STEP_STRETCH = -4,
    STEP_MO = -5,
    STEP_M = -6,
    STEP_BP = -7,
    STEP_CONTOUR = -10,
    STEP_OFFSET = -11
};

// State of a stretch step: the two factors and the tolerance.
struct zstretchstep {
    float x;
    float y;
    float tolerance;
};

// Hook: the processor of the numbered stage RESEQ (15) and the release of
// its record. The processor feeds one item (it stays the caller's) into the
// stage's record *data, made on the first item, and returns what the stage
// gives out at this item (the caller's list, null while a group is open).
// Filled by kernel/tooling (tooling_hooks_install, from kernel_hooks_install);
// without it the stage reports "UICSYS".
// The "CONG" stage (6) in the same way: the processor also gets the scan's
// document and the section the scan started from.
struct zstagehooks {
    zitem* (*reseq_item)(void** data, const zitem* item, float unit);
    void (*reseq_release)(void** data);
    zitem* (*cong_item)(void** data, const zitem* item, zdoc_tag* doc, zitemtree* reference, float unit);
    void (*cong_release)(void** data);
};
extern zstagehooks stage_hooks;
constexpr int16_t STAGE_CONG = 6;
constexpr int16_t STAGE_RESEQ = 15;

// Marks a processed-scan stage as not started; returns the stage.
zchainnode* stage_started_clear(zchainnode* stage);

// The factors and tolerance of a stretch step (null for another step).
const zstretchstep* pipeline_stretch_of(const zchainnode* step);
// A new step after the leading steps of codes -4 and -10 (the terminal step
// is made when the pipeline is empty).
void scan_step_insert(int16_t code, zchainnode** pipeline);
// The distance that the offset step (-11) of the pipeline carries: set on
// its first offset step (nothing without one), read back (false without one).
void pipeline_offset_set(zchainnode* pipeline, float distance);
bool pipeline_offset_get(const zchainnode* pipeline, float* distance);
// The pipeline from PIPe, PROcess and STRetch (null without them); "UIKDUP",
// "UIDINV", "UITBUF" release it.
void proc_scan_pipeline_parse(zdoc_tag* holder, zchainnode** pipeline);
// The name of process stage n (1 "FILl" .. 15 "RESEQ", with its minimum
// abbreviation in upper case); null for any other n.
const char* process_stage_name(int n);
void proc_steps_init(zchainnode* pipeline);
// Releases every step's stage state and output items; the nodes stay.
void proc_steps_free(zdoc_tag* doc, zchainnode* pipeline);
bool proc_steps_have_real(const zchainnode* pipeline);
// Feeds the item appended to the current step through the pipeline; the
// pipeline's output goes to the pending list, whose first item is handed out.
void proc_stages_run(zscandata* scan, zchainnode* pipeline, zitem** item);
// The terminal step of a pipeline.
zchainnode* pipeline_terminal(zchainnode* pipeline);
// Frees the pipeline's nodes with their stage state and output.
void pipeline_free(zchainnode** pipeline);

// Collects a processed scan into a new tree (modes 0..12); null when no item
// but sections was inserted.
void scan_collect_tree(int mode, zscandata** scan, zitemtree** tree, zdoc_tag* holder);
void section_items_collect(const zitemref* ref, const zseldata* filter, zitemtree** tree);
void doc_items_collect(const zitemref* ref, zitemtree** tree);
