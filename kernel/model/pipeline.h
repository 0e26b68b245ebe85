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

// Per-step state of a pipeline step, kept in the node's stage pointer: the
// output item handed out last (freed when the step advances), the
// once-per-step expansion reset, the stretch factors, the offset distance and
// the step's data record (made and released by the stage's own subsystem).
struct zstepstate {
    zitem* handed;
    bool expansion_reset;
    zstretchstep stretch;
    float offset;
    void* data;
    // The item kinds (bit 1 << kind) that the step, as it stands, hands on
    // as they come and without any work of its own: kept up to date by the
    // step's stage (none unless it says so). Such an item goes past the step
    // without the step being asked.
    uint32_t passes;
    // The step that takes this step's output (null for the first step of
    // the list); set when the steps are prepared for a scan.
    zchainnode* taker;
    // In the terminal step: every step is one of the step hook's (offset,
    // mask, mask outline, stretch, automatic dimensioning), which answer
    // each item at once, so an item can be carried through them in hand.
    bool carry;
    // In the terminal step: the pipeline's output is moved by the scan's
    // placement (decided when the scan is set up).
    bool place;
};
// The bit of an item kind in a step's `passes`.
constexpr uint32_t step_kind_bit(int kind)
{
    return kind >= 0 && kind < 32 ? 1u << kind : 0u;
}
// The state of a step, made cleared on first use.
zstepstate* pipeline_step_state(zchainnode* step);
// The item a step was given (the last its input step handed out), taken over
// by the step so that it can pass it on without a copy; a copy when the item
// is not that one. With a null step, the item that `from` handed out.
zitem* pipeline_item_take(zchainnode* step, zchainnode* from, zitem* item);

// Hooks: the processing stages, kept by kernel/output (output_hooks_install,
// from kernel_hooks_install). stage_name writes the ten-character name of a
// stage code (codes 16 and above "**********", 0 and below nothing);
// stage_init makes a step's data record when a scan begins (the current
// document given); stage_run runs one item (the caller's) through a numbered
// stage 1..15; step_item through the offset, mask, mask outline, stretch and
// automatic dimensioning steps (true when the step appended nothing and the
// item goes on as it came); stage_free releases a step's data record
// (stage_run is also called without an item while a numbered stage keeps its
// input flag clear). Without them the numbered
// stages are unknown words and a step reports "UICSYS".
struct zstagehooks {
    void (*stage_name)(int code, char* name10);
    void (*stage_init)(zdoc_tag* doc, zchainnode* step);
    void (*stage_run)(zscandata* scan, zchainnode* step, zitem* item);
    bool (*step_item)(zscandata* scan, zchainnode* step, zitem* item);
    void (*stage_free)(zchainnode* step);
};
extern zstagehooks stage_hooks;
constexpr int16_t STAGE_FIRST = 1;
constexpr int16_t STAGE_LAST = 15;
constexpr int16_t STAGE_CONG = 6;
constexpr int16_t STAGE_BURN = 13;
constexpr int16_t STAGE_RESEQ = 15;

// The BURN stage (13) for one item (the caller's): a line or bezier of a user
// rule type whose expansion changes it goes out as its pieces; anything else
// goes out as a copy after what earlier expansions of the scan still hold.
void proc_bridge_stage_item(zscandata* scan, zchainnode* step, zitem* item);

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
// abbreviation in upper case, trailing blanks dropped); null for any other n.
const char* process_stage_name(int n);
// Prepares the steps for a scan: every step takes its input from the next and
// gets its data record (offset, mask, loop and tack set-ups); a stage that
// needs the current document and finds none sets "UWSCUR" and gets no record;
// a set-up's own failure code stays set.
void proc_steps_init(zchainnode* pipeline);
// Releases every step's stage state and output items; the nodes stay.
void proc_steps_free(zdoc_tag* doc, zchainnode* pipeline);
bool proc_steps_have_real(const zchainnode* pipeline);
// Feeds an item of the scan (taken over) through the pipeline from its
// terminal step (the scan's current step); the pipeline's output goes to the
// pending list, whose first item is handed out (null when none is ready).
void proc_stages_run(zscandata* scan, zchainnode* pipeline, zitem* in, zitem** item);
// The terminal step of a pipeline.
zchainnode* pipeline_terminal(zchainnode* pipeline);
// Frees the pipeline's nodes with their stage state and output.
void pipeline_free(zchainnode** pipeline);

// Collects a processed scan into a new tree (modes 0..12); null when no item
// but sections was inserted.
void scan_collect_tree(int mode, zscandata** scan, zitemtree** tree, zdoc_tag* holder);
void section_items_collect(const zitemref* ref, const zseldata* filter, zitemtree** tree);
void doc_items_collect(const zitemref* ref, zitemtree** tree);
