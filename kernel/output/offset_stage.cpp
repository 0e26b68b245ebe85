// The offset step: lines and beziers (as their arcs) are gathered while the
// outermost section is open; when it closes, the chain is offset with corner
// joins (SN, CP) or by the automatic offset, joined where neighbours continue
// each other (FOLlow, LOOp), and handed on bracketed by a blank-named section.

#include "kernel/output/offset_stage.h"

#include <cmath>
#include <cstdlib>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/offset_joined.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/current_context.h"
#include "kernel/model/pipeline.h"
#include "kernel/output/proc_stages.h"
#include "kernel/runtime/option_access.h"

namespace {

zoffsetstage* record_of(zchainnode* stage)
{
    return static_cast<zoffsetstage*>(*proc_stage_data(stage));
}

bool command_is(const char* word10)
{
    return zstate != nullptr && zstate->command == command_find(word10);
}

bool option_given(const char* word)
{
    const int k = keyword_find_cstr(word);
    return k >= 0 && k < KW_NONE && opt_given(k);
}

void append(zoffsetstage* r, zitem* chain)
{
    while (chain != nullptr) {
        zitem* next = chain->link;
        itemlist_append_tail(chain, &r->chain, &r->tail);
        chain = next;
    }
}

// The collected chain offset and handed on as one blank-named section.
void emit(zchainnode* stage, zoffsetstage* r)
{
    zitem* chain = r->chain;
    r->chain = r->tail = nullptr;
    if (std::fabs(r->distance) > OFFSET_STAGE_MIN) {
        int result = OFFSET_OK;
        if (option_given("SN") || option_given("CP")) {
            zitem* out = nullptr;
            chain_offset_joined(r->distance, option_given("CP"), r->extend != 0, true, chain, &out);
            itemlist_free(&chain);
            chain = out;
        } else {
            result = chain_offset_auto(r->distance, r->extend != 0 ? 1 : 0, &chain);
        }
        // An offset that yields nothing fails the command: handing on an
        // empty section would let the command replace the items by nothing.
        if (chain == nullptr && msgcode_ok()) msgcode_set(result == OFFSET_LOOPED ? "UKLOOP" : "UILINT");
    }
    if (chain == nullptr || !msgcode_ok()) {
        itemlist_free(&chain);
        return;
    }
    if (command_is("FOLLOW    ") || option_given("LOOP")) chain_join_tangent(chain, 0.005f, true);
    zitem* section = item_new_section();
    item_as_section(section)->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
    itemseq_append_item(stage, section);
    itemseq_append_chain(stage, chain);
    itemseq_append_null(stage);
}

}  // namespace

void offset_stage_init(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    offset_stage_free(stage);
    auto* r = static_cast<zoffsetstage*>(std::calloc(1, sizeof(zoffsetstage)));
    r->extend = option_given("EXTEND") ? 1 : 0;
    r->distance = pipeline_step_state(stage)->offset;
    *data = r;
    stage->word1 = 2;
}

void offset_stage_item(zchainnode* stage, zitem* item)
{
    zoffsetstage* r = record_of(stage);
    if (r == nullptr) {
        offset_stage_init(stage);
        r = record_of(stage);
    }
    switch (item->kind) {
    case TSECTION:
        ++r->depth;
        // These commands offset one flat section only.
        if (r->depth > 1 && (command_is("KERF      ") || command_is("TRANSFORM ")))
            msgcode_set("UILDAT");
        break;
    case TLINE:
        append(r, item_copy(item));
        break;
    case TBEZIER: {
        zitem* copy = item_copy(item);
        itemlist_beziers_to_arcs(current_doc_get(), &copy);
        append(r, copy);
        break;
    }
    case TNULL:
        --r->depth;
        if (r->depth == 0 && r->chain != nullptr) emit(stage, r);
        break;
    default:
        msgcode_set("UILDAT");
        break;
    }
}

void offset_stage_free(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    auto* r = static_cast<zoffsetstage*>(*data);
    if (r == nullptr) return;
    itemlist_free(&r->chain);
    std::free(r);
    *data = nullptr;
}
