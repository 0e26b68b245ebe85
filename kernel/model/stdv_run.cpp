// The run of a parametric design: menu pass, stored lines and closing pass
// around the rebuild of the design's layers.

#include "kernel/model/stdv_run.h"

#include <cstring>

#include "kernel/model/cmd_log.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/core/zstate.h"

int (*stdv_menu_hook)(zdoc_tag* doc, zview_tag* view, int flag) = nullptr;

int stdv_menu_pass(zdoc_tag* doc, zview_tag* view, zstdvrun* rec, int flag)
{
    rec->begun = 0;
    rec->lines = 0;
    if (stdv_menu_hook != nullptr) {
        const int answer = stdv_menu_hook(doc, view, flag);
        if (answer == 0 || answer == 2)
            return answer;
    }
    const int started = rebuild_begin(doc, view, &rec->rebuild);
    // Even a design without a log has its tables kept aside and its rebuild
    // flag set: the closing pass undoes both.
    rec->begun = 1;
    if (started == 2 && msgcode_ok())
        msgcode_set("USNNOT");
    return 1;
}

int stdv_next_command(zstdvrun* rec, char* text)
{
    text[0] = '\0';
    if (!rec->begun || rec->rebuild.reader.entry == nullptr)
        return 0;
    if (log_reader_next(&rec->rebuild.reader, text) == LOG_END)
        return 0;
    rec->lines++;
    return 1;
}

void stdv_menu_close(zdoc_tag* doc, zview_tag* view, int mode, zstdvrun* rec)
{
    if (!rec->begun)
        return;
    rec->begun = 0;
    const zmsgcode kept = zstate->msgcode;
    rebuild_end(doc, view, mode, &rec->rebuild);
    zstate->msgcode = kept;
}

int stdv_var_reset(zdoc_tag* doc, int n, int k)
{
    const int set = stdv_var_compute(doc, n, k);
    msgcode_clear();
    return set;
}
