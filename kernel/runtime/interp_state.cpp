// Interpreter state: the allocation and defaults of the state records, the
// reset of the interpreter to level 0 and the display colours.

#include "kernel/runtime/interp_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/core/record_memory.h"
#include "kernel/core/zstate.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/strokefont.h"
#include "kernel/lang/token_tables.h"
#include "kernel/model/filter.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/menu_try.h"
#include "kernel/runtime/phrase_dict.h"
#include "kernel/runtime/source_text.h"
#include "kernel/runtime/undo_journal.h"

namespace {

// Copies text into a fixed field, cut to the field and closed by '\0'.
template <size_t N>
void text_put(std::array<char, N>& field, const char* text)
{
    const size_t n = std::min(std::strlen(text), N - 1);
    std::memcpy(field.data(), text, n);
    field[n] = '\0';
}

}  // namespace

void state_alloc()
{
    // Every field starts at zero. The first state is the process's own record
    // in static storage, which the loader maps zero-filled: a start-up then
    // touches only the pages it writes, where clearing the half-megabyte record
    // on the heap faulted in every page of it. Later states (tests keep one
    // beside the started kernel's) are value-initialised on the heap.
    alignas(zstate_rec) static unsigned char first_state[sizeof(zstate_rec)];
    static bool first_taken = false;
    if (!first_taken) {
        first_taken = true;
        // A start writes fields on a few dozen of the record's pages, in three
        // stretches: the run control up to the block cache's slots, the console
        // through the first level, and the command texts to the end. One call
        // each maps their pages before the record is built, instead of a fault
        // for each page; the file codes and the deeper levels stay untouched
        // until used.
        const size_t stretches[3][2] = {
            {0, offsetof(zstate_rec, blockfiles) + offsetof(zblockfiles, files)},
            {offsetof(zstate_rec, fetch_kind), offsetof(zstate_rec, levels) + sizeof(zlevel)},
            {offsetof(zstate_rec, depth), sizeof(zstate_rec)},
        };
        for (const auto& s : stretches)
            pages_populate(first_state + s[0], s[1] - s[0]);
        // Built in the zero-filled storage as a static record would be.
        zstate = new (first_state) zstate_rec;
    } else {
        zstate = new zstate_rec();
    }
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
    // The default font is the stroke font "HELVET.FT" with the face
    // "Helvetica", not empty: texts given no font of their own are found in
    // the font table under these names (font_table.cpp, default_font), and an
    // empty name would leave them without outlines.
    text_put(zdispfmt->default_font, "Helvetica");
    text_put(zdispfmt->default_font_file, "HELVET.FT");

    if (zoutwords == nullptr)
        zoutwords = new zoutwords_rec();
    else
        *zoutwords = zoutwords_rec{};
}

void interp_reset()
{
    zstate_rec* z = zstate;
    level_zero_init(&z->levels[0]);
    z->level0_amp_store = nullptr;
    tokens_reset();
    // The compiler: its nodes, its switches, the code writer, the pending
    // parameters and the loop-variable counters.
    frontend_reset();
    phrase_state_reset();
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
