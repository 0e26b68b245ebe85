// Console commands: EXIt, DO, PRInt, PUT, PAUSE, INPut, POINTSEL, PICKUP,
// XPENDINIT and SCRoll. The exit text, the pick-up transform and the input modes are kept
// in the interpreter state, the point-selection modes in the document.

#include "kernel/menus/console_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "kernel/menus/menu_state.h"
#include "kernel/menus/text_screen.h"
#include "kernel/model/document.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/core/zstate.h"

namespace {

// Carries out the console commands as handlers without parameters: each takes its arguments from
// the option state of the current command and leaves its effect on the console, in the interpreter
// state, or in the current document or view. Errors travel through the message code, which the
// option readers set as well, so handlers that read checked numbers test it before they store
// anything. Text goes through fixed buffers of 4,096 bytes. Hooks to the host's screen are
// optional and tested before each use.
constexpr int EXIT_TEXT_MAX = 80;
constexpr int TEXT_MAX = 4096;
constexpr int PAUSE_SLICE_MS = 100;
constexpr int SCROLL_MIN = 8;            // scroll counts above this are taken

constexpr int KW_DIVPT = 77;
constexpr int KW_ENDPT = 95;
constexpr int KW_MIDPT = 167;
constexpr int KW_OFFSET = 179;
constexpr int KW_POSITION = 204;
constexpr int KW_POSITIONAL = 290;
constexpr int KW_ROTATE = 220;
constexpr int KW_STRETCH = 242;
constexpr int KW_TOLINE = 266;

// Control bytes that PRInt sends ahead of its text, one at a time.
constexpr uint8_t PRINT_LEAD_BYTES[] = {0x89, 0x8A, 0x92, 0x93};

void sleep_slice(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The positional text of the command (empty without one), in text.
int positional_text(char* text)
{
    // Without an argument the buffer is left untouched. DO and PRInt pass static buffers that may
    // still hold an earlier text, so they must go by the returned length.
    int len = 0;
    if (opt_text_count(OPTARG_POSITIONAL) > 0)
        optstr_get(opt_first_text(OPTARG_POSITIONAL), text, &len);
    return std::clamp(len, 0, TEXT_MAX - 1);
}

bool is_code_word(const char* text, int len)
{
    // All characters must fit as well as the length: UIDMIS is a code word, while uidmis and DONE
    // are ordinary text.
    if (len != MSGCODE_LEN)
        return false;
    for (int i = 0; i < len; i++) {
        char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

void exit_cmd()
{
    zstate_rec* z = zstate;
    if (opt_text_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("ZZEXIT");
        return;
    }
    char text[4096];
    int len = 0;
    optstr_get(opt_first_text(OPTARG_POSITIONAL), text, &len);
    len = std::clamp(len, 0, 4095);
    // An empty text counts as no argument.
    if (len == 0) {
        msgcode_set("ZZEXIT");
        return;
    }
    if (is_code_word(text, len)) {
        // The flag tells a code word (1) from free text (0). In both cases the text is stored from
        // index 1 on, and its length is kept separately.
        z->exit_text_flag = 1;
        std::memcpy(z->exit_text.data() + 1, text, MSGCODE_LEN);
        z->exit_text_len = MSGCODE_LEN;
        msgcode_set(text);
        return;
    }
    // Longer text is cut without an error: of 100 characters the first 80 are kept.
    int n = std::min(len, EXIT_TEXT_MAX);
    z->exit_text_flag = 0;
    std::memcpy(z->exit_text.data() + 1, text, static_cast<size_t>(n));
    z->exit_text_len = static_cast<int16_t>(n);
    msgcode_set("ZMEXIT");
}

// Called without a test for null, so a replacement must be a real function.
void (*pause_sleep_hook)(int milliseconds) = sleep_slice;

void do_cmd()
{
    static char text[TEXT_MAX];
    int len = positional_text(text);
    screen_flush_from(0x80);
    console_flush();
    // Outer quotes go; the host hook of the library does nothing with the text.
    if (len > 0 && (text[0] == '"' || text[0] == '\''))
        text[0] = ' ';
    // With a length of 1 the first test has already dealt with the only character.
    if (len > 1 && (text[len - 1] == '"' || text[len - 1] == '\''))
        text[len - 1] = ' ';
    if (console_screen_hooks.row_set != nullptr)
        console_screen_hooks.row_set(0);
}

void print_cmd()
{
    static char text[TEXT_MAX];
    int len = positional_text(text);
    // Without the hook the row counts as 0, so the current line is ended first, as it is for rows
    // 0 and 1.
    int row = console_screen_hooks.row_get != nullptr ? console_screen_hooks.row_get() : 0;
    if (row < 2)
        console_end_line();
    if (len > 0) {
        // Read as unsigned bytes, because a plain char may be signed and 0x89 would then compare
        // as a negative number.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
        screen_flush_from(bytes[0]);
        int i = 0;
        for (;;) {
            // Sends the leading control bytes piece by piece. For 0x89, a cursor byte with its two
            // position bytes and then AB, it sends one byte, then three, and stops at index 4 with
            // AB left. A cursor byte with fewer than two bytes after it ends the loop and goes out
            // with the rest.
            if (i < len && std::find(std::begin(PRINT_LEAD_BYTES), std::end(PRINT_LEAD_BYTES), bytes[i]) !=
                               std::end(PRINT_LEAD_BYTES)) {
                console_write_char(bytes[i]);
                console_flush();
                i++;
            } else if (i + 2 < len && bytes[i] == CONSOLE_CURSOR) {
                console_write_bytes(text + i, 3);
                console_flush();
                i += 3;
            } else {
                break;
            }
        }
        if (i < len)
            console_write_bytes(text + i, len - i);
        console_flush();
    }
    console_end_line();
}

void put_cmd()
{
    static char text[TEXT_MAX];
    int len = 0;
    if (opt_text_count(OPTARG_POSITIONAL) > 0) {
        // The length is asked for before anything is copied, so a text too long for the buffer is
        // refused, not cut.
        int avail = 0;
        optstr_ptr(opt_first_text(OPTARG_POSITIONAL), &avail);
        if (avail >= TEXT_MAX) {
            msgcode_set("UITBUF");
            return;
        }
        optstr_get(opt_first_text(OPTARG_POSITIONAL), text, &len);
    }
    output_put(text, len);
}

void pause_cmd()
{
    if (opt_value_count(OPTARG_POSITIONAL) < 1)
        return;
    double seconds = static_cast<double>(optval(opt_first_value(OPTARG_POSITIONAL)));
    // Negative, undefined or endless waits do nothing.
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        return;
    // Rounds to whole seconds: 0.4 becomes 0 and does not wait, 1.5 becomes 2 and takes twenty
    // slices.
    double whole = std::trunc(seconds + 0.5);
    double total_ms = whole * 1000.0;
    while (total_ms > 0.0) {
        // Tested before each slice, so a stop request waits for one slice at most. The request
        // itself is not cleared here.
        if (zstate->interrupt != 0) {
            msgcode_set("ZZSTOP");
            return;
        }
        int slice = static_cast<int>(std::min<double>(total_ms, PAUSE_SLICE_MS));
        pause_sleep_hook(slice);
        total_ms -= slice;
    }
}

void input_cmd()
{
    zstate_rec* z = zstate;
    if (opt_value_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    int16_t n = opt_get_int(OPTARG_POSITIONAL);
    if (!msgcode_ok())
        return;
    // The modes belong to the current level: index 0 holds the device, index 1 the mode chosen by
    // numbers from 10 up, and setting one leaves the other alone.
    zlevel& lv = z->levels[static_cast<size_t>(z->kind3_depth)];
    if (n == 0) {
        lv.input_mode[0] = 0;
    } else if (n == 1 || n == 2) {
        const zdoc_tag* doc = current_doc_get();
        if (doc == nullptr || !doc->displayed)
            msgcode_set("UIPNOC");
        else
            lv.input_mode[0] = n;
    } else if (n >= 10) {
        // For example 12 gives 2, 17 gives 3, and 20 leaves 0 and is refused.
        int m = n % 10;
        if (m == 0)
            msgcode_set("UDGDEV");
        else
            lv.input_mode[1] = m <= 2 ? m : 3;
    }
}

void pointsel_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    float offset = doc->pick_offset;
    // The length is read before any flag is written, so a bad OFFset leaves the document's
    // settings as they were.
    if (opt_given(KW_OFFSET)) {
        offset = opt_get_length(KW_OFFSET, doc->unit);
        if (!msgcode_ok())
            return;
    }
    // All four flags are written each time: POINTSEL without options clears them but keeps the
    // offset length.
    doc->pick[0] = opt_given(KW_ENDPT) ? 1 : 0;
    doc->pick[1] = opt_given(KW_MIDPT) ? 1 : 0;
    doc->pick[2] = opt_given(KW_DIVPT) ? 1 : 0;
    doc->pick[3] = opt_given(KW_OFFSET) ? 1 : 0;
    doc->pick_offset = offset;
}

void pickup_cmd()
{
    zpickup& p = zstate->pickup;
    // ROTate wins over STRetch, and either one leaves the two points unchanged. The angle is given
    // in degrees and kept in radians.
    if (opt_given(KW_ROTATE)) {
        p.angle = optval(opt_first_value(KW_ROTATE)) * OPT_DEG_TO_RAD;
        return;
    }
    if (opt_given(KW_STRETCH)) {
        int n = opt_first_value(KW_STRETCH);
        p.stretch_x = optval(n);
        // One value serves both directions: 2 gives 2 and 2, while 2 and 3 are taken as x and y.
        p.stretch_y = opt_value_count(KW_STRETCH) > 1 ? optval(n + 1) : p.stretch_x;
        return;
    }
    ztransform_tag xform{};
    zcoord_tag from{}, about{}, disp{}, target{};
    opt_get_transform(&xform, &from, &about, &disp, &target);
    if (!msgcode_ok()) {
        // Whatever code the option reader left is dropped, so the caller sees UIDMIS for each kind
        // of failure.
        msgcode_clear();
        msgcode_set("UIDMIS");
        return;
    }
    p.from = from;
    // POSition and TOLine give the end point itself. Otherwise it is the start plus the
    // displacement: (10,5) moved by (3,0) gives (13,5).
    if (opt_given(KW_POSITION) || opt_given(KW_TOLINE))
        p.to = target;
    else
        p.to = zcoord_tag{from.x + disp.x, from.y + disp.y};
}

void xpendinit_cmd() {}

void scroll_cmd()
{
    // Without a value the count is 0, which the test below does not take, so only the window is
    // shown again. The smallest count taken is 9.
    int n = opt_given(KW_POSITIONAL) && opt_value_count(KW_POSITIONAL) > 0
                ? optval_get_int(opt_first_value(KW_POSITIONAL))
                : 0;
    if (!msgcode_ok())
        return;
    if (menustate && menustate->screen_width > 1 && n > SCROLL_MIN) {
        menustate->screen_height32 = n;
        screen_touch_all();
    }
    // The copy follows the document's display, not the view's own flag.
    zview_tag* view = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (view && doc && doc->displayed)
        view->display.window_box = view->window_box;
}
