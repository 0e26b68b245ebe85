// The stage table of processed scans and the dispatch of each step to its
// processor, with the set-up and release of the steps' data records and the
// ACTUAL stage. The pipeline itself (parsing, pulling items, freeing) is
// kernel/model's; it reaches this file through its stage hooks.

#include "kernel/output/proc_stages.h"

#include <array>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/scan.h"
#include "kernel/output/autodim.h"
#include "kernel/output/loop_stages.h"
#include "kernel/output/mask_stages.h"
#include "kernel/output/offset_stage.h"
#include "kernel/output/stage_cc1.h"
#include "kernel/output/stage_cc4.h"
#include "kernel/output/stage_cc5.h"
#include "kernel/output/stage_fill.h"
#include "kernel/output/stage_tool_paths.h"
#include "kernel/output/stretch_stage.h"
#include "kernel/output/tack_state.h"
#include "kernel/output/tacks.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/tooling/reseq.h"
#include "kernel/tooling/tool_copies.h"

namespace {

// Ties each step code to the processor that handles it, through the life of a step: set-up, one
// call per item, release. Set-up leaves the step's record in the slot given by proc_stage_data, or
// for TACK in shared tack state; the run calls hand items to processors, which append their
// results to the stage. Codes 1 to 15 run through proc_stage_run, the other steps through
// proc_step_item. Failures travel as a message code, not as return values, so a new stage needs
// its branch in set-up, run and release alike.
constexpr int STAGE_NAME_LEN = 10;

// The names of the numbered stages 1..15, their minimum abbreviations in
// upper case.
constexpr std::array<const char*, 15> stage_table = {
    "FILl", "CC1", "CC4", "CC5", "TOOl", "CONG", "INSIDE", "OUTSIDE",
    "INLOOP", "OUTLOOP", "ADDLOOP", "ACTUAL", "BURN", "TACK", "RESEQ",
};

bool numbered(int code)
{
    return code >= STAGE_FIRST && code <= STAGE_LAST;
}

// These codes share one processor, one set-up and one release, so each dispatcher tests the range
// as a whole.
bool loop_code(int code)
{
    return code >= LOOP_STAGE_FIRST && code <= LOOP_STAGE_LAST;
}

// The fallback can still give null, which is why CONG and RESEQ test the result before reading the
// unit.
zdoc_tag* scan_doc(zscandata* scan)
{
    return scan != nullptr && scan->doc != nullptr ? scan->doc : current_doc_get();
}

}  // namespace

// Gives the address of the slot, not its content, so that a processor can create its record there
// and proc_stage_free can clear it.
void** proc_stage_data(zchainnode* stage)
{
    return &pipeline_step_state(stage)->data;
}

void proc_stage_name(int code, char* name10)
{
    if (code <= 0) return;
    // Has to come before the table lookup: code 16 would read index 15, one past the last name.
    if (code > STAGE_LAST) {
        std::memset(name10, '*', STAGE_NAME_LEN);
        return;
    }
    const char* name = stage_table[static_cast<size_t>(code - 1)];
    const size_t n = std::strlen(name);
    // Blanks go in first and the name over them without its terminator, so FILl becomes four
    // letters and six blanks. The longest names have seven letters and fit.
    std::memset(name10, ' ', STAGE_NAME_LEN);
    std::memcpy(name10, name, n);
}

// The caller keeps its item; only copies and expansion results are appended to the stage.
void stage_actual_item(zscandata* scan, zchainnode* stage, zitem* item)
{
    zdoc_tag* doc = scan_doc(scan);
    // Stays null for other kinds, so the expansion is then called without a line of its own to
    // work on.
    zitem* copy = nullptr;
    if (item->kind == TLINE || item->kind == TBEZIER) copy = item_copy(item);
    bool expanded = false;
    // The copy is passed by address because the expansion may take it over. Whatever copy holds
    // afterwards still belongs to this function and has to be appended or freed.
    zitem* out = special_rule_try_expand(doc, scan, SR_MODE_EXPAND, false, &copy, &expanded, 0, nullptr);
    // On an error both the partial output and the remaining copy are freed, so nothing of this
    // item reaches the stage.
    if (!msgcode_ok()) {
        itemlist_free(&out);
        item_free(&copy);
        return;
    }
    // Expansion output goes ahead of a copy that was left over, which keeps the order of the
    // drawing.
    if (out != nullptr) itemseq_append_chain(stage, out);
    if (copy != nullptr) itemseq_append_item(stage, copy);
    // Anything but a line or bezier goes on after what the expansion held.
    if (item->kind != TLINE && item->kind != TBEZIER) itemseq_append_item(stage, item_copy(item));
}

void proc_stage_run(zscandata* scan, zchainnode* stage, zitem* item)
{
    const int code = stage->step;
    if (!numbered(code)) return;
    // Processors other than FILl's are not called from here without an item, so they need not
    // expect null.
    if (item == nullptr && code != STAGE_FIL) {
        stage->in_use = 1;  // only FILl produces without input
        return;
    }
    if (loop_code(code)) {
        // Subtracting 6 numbers the loop stages from 1: INSIDE, code 7, becomes 1 and ADDLOOP,
        // code 11, becomes 5.
        loop_stage_item(scan_doc(scan), scan, stage, code - 6, item);
        return;
    }
    switch (code) {
    case STAGE_CC1:
        cc1_stage_item(stage, item);
        return;
    case STAGE_CC4:
        crease_channel_stage_process(scan_doc(scan), stage, item);
        return;
    case STAGE_CC5:
        tool5_channel_stage_process(scan_doc(scan), stage, item);
        return;
    case STAGE_ACTUAL:
        stage_actual_item(scan, stage, item);
        return;
    case STAGE_BURN:
        proc_bridge_stage_item(scan, stage, item);
        return;
    case STAGE_CONG: {
        zdoc_tag* doc = scan_doc(scan);
        const float unit = doc != nullptr ? doc->unit : 1.0f;
        zitemtree* reference = scan != nullptr ? scan->start.section : nullptr;
        // Set-up has no branch for CONG, so the processor gets the slot's address and
        // proc_stage_free allows for a slot that is still empty. A null result means nothing to
        // append.
        if (zitem* out = oneup_stage_item(proc_stage_data(stage), item, doc, reference, unit))
            itemseq_append_chain(stage, out);
        return;
    }
    case STAGE_RESEQ: {
        zdoc_tag* doc = scan_doc(scan);
        const float unit = doc != nullptr ? doc->unit : 1.0f;
        if (zitem* out = reseq_stage_item(proc_stage_data(stage), item, unit)) itemseq_append_chain(stage, out);
        return;
    }
    case STAGE_FIL:
        fill_stage_process(stage, item);
        return;
    case STAGE_TOOL:
        tool_path_stage_process(stage, item);
        return;
    case STAGE_TACK:
        tack_stage_item(stage, item);
        return;
    default:
        // Every numbered stage has its processor above.
        msgcode_set("UICSYS");
        return;
    }
}

namespace {

// The steps that always give their own output, kept apart so that the mask
// steps, run for every item of a scan, stay a short call.
[[gnu::noinline]] void output_step_item(zscandata* scan, zchainnode* stage, zitem* item)
{
    switch (stage->step) {
    case STEP_OFFSET: offset_stage_item(stage, item); return;
    case STEP_STRETCH: stretch_stage_item(scan, stage, item); return;
    case STEP_DIMENSION: autodim_stage_item(scan_doc(scan), stage, item); return;
    default: return;
    }
}

}  // namespace

bool proc_step_item(zscandata* scan, zchainnode* stage, zitem* item)
{
    // Only the two mask steps can report that the item passes on unchanged; for the others the
    // result is false.
    if (stage->step == STEP_M) return mask_stage_item(stage, item);
    if (stage->step == STEP_MO) return mask_outline_stage_item(stage, item);
    output_step_item(scan, stage, item);
    return false;
}

// Steps without a branch here need no set-up. Those that read the document set UWSCUR when there
// is none and leave the slot untouched; offset and mask records do without a document.
void proc_stage_init(zdoc_tag* doc, zchainnode* stage)
{
    const int code = stage->step;
    if (code == STEP_OFFSET) {
        offset_stage_init(stage);
    } else if (code == STEP_M) {
        mask_stage_init(stage);
    } else if (code == STEP_MO) {
        mask_outline_stage_init(stage);
    } else if (code == STEP_DIMENSION) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else autodim_init(doc, stage);
    } else if (loop_code(code)) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else loop_stage_init(doc, stage);
    } else if (code == STAGE_TACK) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else tack_stage_setup(doc);
    } else if (code == STAGE_CC1) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else cc1_stage_init(doc, stage);
    } else if (code == STAGE_CC4) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else crease_channel_stage_init(doc, stage);
    } else if (code == STAGE_CC5) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else tool5_channel_stage_init(doc, stage);
    } else if (code == STAGE_FIL) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else fill_stage_init(doc, doc->line_type, doc->line_pointage, stage);
    } else if (code == STAGE_TOOL) {
        if (doc == nullptr) msgcode_set("UWSCUR");
        else tool_path_stage_init(doc, stage);
    }
}

void proc_stage_free(zchainnode* stage)
{
    const int code = stage->step;
    // A step without its stage part has nothing to release, and the test stands ahead of the slot
    // lookup.
    if (!numbered(code) || stage->stage == nullptr) return;
    void** data = proc_stage_data(stage);
    if (loop_code(code)) {
        loop_stage_free(stage);
    } else if (code == STAGE_RESEQ) {
        if (*data != nullptr) reseq_stage_release(data);
    } else if (code == STAGE_CONG) {
        if (*data != nullptr) oneup_stage_free(data);
    } else if (code == STAGE_TACK) {
        // Clears the shared state, so releasing one TACK step ends it for any other TACK step as
        // well.
        tack_state_clear(&tack_stage_state);
    } else if (code == STAGE_CC1) {
        cc1_stage_free(stage);
    } else if (code == STAGE_CC4) {
        stage_data_release(stage);
    } else if (code == STAGE_CC5) {
        tool5_channel_stage_free(stage);
    } else if (code == STAGE_FIL) {
        fill_stage_free(stage);
    } else if (code == STAGE_TOOL) {
        tool_path_stage_free(stage);
    }
    *data = nullptr;
}

void proc_step_release(zchainnode* stage)
{
    if (stage->stage == nullptr) return;
    switch (stage->step) {
    case STEP_OFFSET: offset_stage_free(stage); return;
    case STEP_M: mask_stage_free(stage); return;
    case STEP_DIMENSION: autodim_free(stage); return;
    default: proc_stage_free(stage); return;
    }
}
