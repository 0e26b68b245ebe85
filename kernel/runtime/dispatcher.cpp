// Command dispatcher: runs the case of the current command number from the
// table of handlers that kernel/commands installs (`dispatch_cases`), after
// the replay refusals and the STYle forms of DELete and LISt.

#include "kernel/runtime/dispatcher.h"

#include <cmath>

#include "kernel/lang/command_tables.h"
#include "kernel/runtime/executor.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"

namespace {

constexpr int CMD_DELETE = 70;
constexpr int CMD_LIST = 161;
constexpr int CMD_STYLE = 341;
constexpr int KW_STYLE = 244;

}  // namespace

const zdispatch_table* dispatch_cases = nullptr;

void goto_compiled()
{
    zstate_rec* z = zstate;
    float v = z->value_top > 0 ? z->value_stack[z->value_top] : 0.0f;
    if (z->value_top > 0)
        z->value_top--;
    // Truncation toward zero must lie in 0..32767.
    if (!(v > -1.0f && v < 32768.0f)) {
        msgcode_set("UIDVAL");
        return;
    }
    int16_t label = static_cast<int16_t>(std::floor(v + 0.5f));
    zlevel* lv = &z->levels[z->depth];
    int32_t pos = 0;
    label_position(label, lv->file_code, lv->routine, &pos);
    if (!msgcode_ok())
        return;
    if (pos == 0) {
        msgcode_set("ULBMIS");
        return;
    }
    lv->position = pos;
}

// Commands that write, delete, rename or run files outside the document:
// refused while commands that arrive inside a file being opened replay.
static bool replay_refused(int cmd)
{
    static const char* const words[] = {"UNSAVE    ", "OPEN      ", "PUT       ", "SAVE      ", "EXECUTE   ",
                                        "RERUN     ", "JOURNAL   ", "DIRECTORY ", "READ      ", "GOSUB     ",
                                        "CREATE    "};
    for (const char* w : words)
        if (command_find(w) == cmd)
            return true;
    return false;
}

namespace {
unsigned long dispatched = 0;
}

unsigned long command_dispatch_count()
{
    return dispatched;
}

void command_dispatch()
{
    ++dispatched;
    int cmd = zstate->command;
    if (cmd < 0 || cmd > CMD_KEYWORD_STMT)
        return;
    // The lines replayed by the rebuild of a parametric design come from
    // the design's file as well.
    const zdoc_tag* doc = current_doc_get();
    const bool replaying = zstate->replay_mode || (doc != nullptr && doc->rebuild);
    if (replaying && replay_refused(cmd)) {
        msgcode_set("UIREPL");
        return;
    }
    // DELete and LISt with STYle run the STYle command.
    if ((cmd == CMD_DELETE || cmd == CMD_LIST) && zstate->zoptset.test(KW_STYLE))
        cmd = CMD_STYLE;
    const zdispatch_case& c = dispatch_cases->cases[cmd];
    const zdispatch_handler& h = dispatch_cases->handlers[c.handler];
    switch (c.kind) {
    case DISP_NOTHING:
    case DISP_UI_HOOK:
        return;
    case DISP_UICCOD:
        msgcode_set("UICCOD");
        return;
    case DISP_UICLNK:
        msgcode_set("UICLNK");
        return;
    case DISP_UICSYS:
    case DISP_PENDING:
        msgcode_set("UICSYS");
        return;
    case DISP_ASSIGNED:
        zstate->msgcode[0] = ' ';
        return;
    case DISP_GOTO:
        goto_compiled();
        return;
    case DISP_PLAIN:
        h.plain();
        return;
    case DISP_DOC:
        h.doc(current_doc_get());
        return;
    case DISP_DOC_VIEW:
        h.doc_view(current_doc_get(), current_view_get());
        return;
    case DISP_DOC_ONE:
        h.doc_one(current_doc_get(), 1);
        return;
    }
}
