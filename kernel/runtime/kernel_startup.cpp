// Kernel start-up. The state records and the tables made here live until the
// process ends; a later application object finds them in place. The order of
// the subsystems' initialisers is fixed: later tables read earlier ones.

#include "kernel/runtime/kernel_startup.h"

#include "kernel/runtime/menu_try.h"

#include <cstdio>
#include <cstring>

#include "kernel/lang/strokefont.h"
#include "kernel/menus/menu_state.h"
#include "kernel/files/block_access.h"
#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/console.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/lang/labels.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/source_text.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/zstate.h"
#include "kernel/model/filter.h"
#include "kernel/ruletypes/bridge_pattern.h"
#include "kernel/ruletypes/rule_type_class.h"

namespace {

int32_t run_mode = 0;

// Set after the first complete start-up. The kernel is single-threaded and the
// first application object is made before any other kernel call, so the flag
// is tested and set without a lock; two threads constructing the first
// application object at once are outside the kernel's contract.
int32_t started = 0;

} // namespace

void kernel_start_once()
{
    if (started)
        return;
    kernel_startup();
    kernel_startup_late();
    started = 1;
}

int32_t kernel_run_mode()
{
    return run_mode;
}

void kernel_run_mode_set(int32_t mode)
{
    run_mode = mode;
}

void state_alloc()
{
    // Value-initialised: every field starts at zero.
    zstate = new zstate_rec();
    zstate_rec* z = zstate;

    code_clear(z->msgcode);
    code_clear(z->deferred_code);
    code_clear(z->saved_code);
    for (zmsgcode& c : z->aer_codes)
        code_clear(c);
    z->menu_count = 1;
    z->report.page = 1;
    z->report.xscale = 1.0f;
    z->report.yscale = 1.0f;
    z->report.h6 = 184;
    z->outsec.limit = 15000000;
    z->outtable.reals = {100.0f, 140.0f, 2.0f, 3.0f};
    z->outtable.word = 1;
    z->output_flags = {1, 1};
    z->source_flags = {1, 0, 0};
    z->console.bell = 1;

    zlevel& lv0 = z->levels[0];
    lv0.source_name[0] = '\0';
    lv0.file_code = 0;
    lv0.saved_act_depth = 0;
    lv0.saved_label_count = 0;
    lv0.saved_aer_depth = 0;
    lv0.position = 0;
    lv0.menu_count_entry = 1;

    icode_buf_reset();

    // The display-format and output-word records are the process's own: a
    // second interpreter state (tests keep one beside the started kernel's)
    // sets them up again in place instead of leaving the first ones behind.
    if (zdispfmt == nullptr)
        zdispfmt = new zdispfmt_rec();
    else
        *zdispfmt = zdispfmt_rec{};
    zdispfmt->gap = 0.254f;
    zdispfmt->word = 80;
    zdispfmt->inch_format = 'F';
    zdispfmt->inch_decimals = 3;
    zdispfmt->metric_format = 'D';
    zdispfmt->metric_decimals = 2;
    zdispfmt->label_real = 5.08f;
    zdispfmt->label_flags = {1, 1};
    zdispfmt->real2 = 12.7f;
    std::snprintf(zdispfmt->default_font.data(), zdispfmt->default_font.size(), "%s", "Helvetica");
    std::snprintf(zdispfmt->default_font_file.data(), zdispfmt->default_font_file.size(), "%s", "HELVET.FT");

    if (zoutwords == nullptr)
        zoutwords = new zoutwords_rec();
    else
        *zoutwords = zoutwords_rec{};
}

void kernel_startup()
{
    run_mode = 1;
    state_alloc();
    block_files_reset();
    rule_type_class_init();
    xform_identity_init();
    bridge_pattern_hash_init();
    labels_init();
    overprint_colours_init();
    wsfile_startup_reset();
    // The parser's set constants are constant tables (option_groups): nothing
    // to build. The design-file writer's start joins here, before the menu
    // state, when the workspace-file writer comes into the kernel.
    menu_startup();
}

void kernel_startup_late()
{
    tokentab_init();
    interp_reset();
    filter_global_reset();
    colour_roles_init();
}

void interp_reset()
{
    zstate_rec* z = zstate;
    level_zero_init(&z->levels[0]);
    tokens_reset();
    // The compiler: its nodes, its switches, the code writer, the pending
    // parameters and the loop-variable counters.
    frontend_reset();
    strokefont_reset();
    z->frontend.pending_params = 0;
    z->frontend.lpvar_pending = 0;
    z->lpvar.depth = 0;
    undo_pools_reset();
    areabox_pool_reset();
    menu_try_clear();
    trace_close();
    filter_init_kinds(&seldata_global);
    criteria_release(&seldata_global.criteria);
    criteria_release(&seldata_global.windows);
    source_text_kept_release();
    z->levels[0].input_mode[0] = 0;
    z->levels[0].input_mode[1] = 1;
    z->default_filter_word = 0;
    z->docwork = zdocument_work{};
    for (int ch = 1; ch <= CHANNEL_COUNT; ++ch) {
        z->channels[ch].handle = nullptr;
        z->channels[ch].state = 0;
    }
    z->cmdwork.dimension_layout_flag = 0;
}

void colour_roles_init()
{
    // The colour code each role slot takes from the table; -1 leaves the slot.
    static const int16_t role_codes[COLOUR_ROLE_COUNT] = {
        // slots 0..11
        0, 124, 100, 120, 20, 24, 4, 104, 62, 10, 2, 50,
        // slot 12 holds an RGB value, slot 13 a palette-mode flag of its own
        -1, -1,
        // slots 14..41: the pen colours
        124, 0, 100, 120, 20, 24, 4, 104, 62, 114, 112, 54, 64, 70, 110, 102, 10, 60, 122, 52,
        50, 2, 12, 14, 22, 72, 74, 0,
    };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                colour_table[static_cast<size_t>(9 * i + 3 * j + k)] = 50 * i + 10 * j + 2 * k;
    for (int s = 0; s < COLOUR_ROLE_COUNT; ++s) {
        int code = role_codes[s];
        if (code < 0)
            continue;
        // Code 50i + 10j + 2k stands at entry 9i + 3j + k.
        int entry = 9 * (code / 50) + 3 * (code % 50 / 10) + code % 10 / 2;
        colour_roles[static_cast<size_t>(s)] = colour_table[static_cast<size_t>(entry)];
    }
    colour_roles[12] = 0xFFFFFF;
}

void cmdtext_save_replace(const char* text, int16_t length)
{
    // The command text holds 4,097 characters: a longer replacement is refused
    // before anything is changed.
    if (length < 0 || length > CMDTEXT_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    zstate_rec* z = zstate;
    int n = z->cmdlen < 0 ? 0 : (z->cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : z->cmdlen);
    std::memcpy(z->cmdtext_saved.data() + 1, z->cmdtext.data() + 1, static_cast<size_t>(n));
    z->cmdlen_saved = static_cast<int16_t>(n);
    std::memmove(z->cmdtext.data() + 1, text, static_cast<size_t>(length));
    z->cmdlen = length;
}

void cmdtext_restore()
{
    zstate_rec* z = zstate;
    int n = z->cmdlen_saved;
    std::memcpy(z->cmdtext.data() + 1, z->cmdtext_saved.data() + 1, static_cast<size_t>(n));
    z->cmdlen = static_cast<int16_t>(n);
}

void stmt_reading_keep(zstmt_reading* k)
{
    const zstate_rec* z = zstate;
    k->cmdtext = z->cmdtext;
    k->cmdlen = z->cmdlen;
    k->tok_start = z->tok_start;
    k->tok_end = z->tok_end;
    k->tok_len = z->tok_len;
    k->args_start = z->args_start;
    k->arg_cursor = z->arg_cursor;
    k->command = z->command;
}

void stmt_reading_put_back(const zstmt_reading& k)
{
    zstate_rec* z = zstate;
    z->cmdtext = k.cmdtext;
    z->cmdlen = k.cmdlen;
    z->tok_start = k.tok_start;
    z->tok_end = k.tok_end;
    z->tok_len = k.tok_len;
    z->args_start = k.args_start;
    z->arg_cursor = k.arg_cursor;
    z->command = k.command;
}
