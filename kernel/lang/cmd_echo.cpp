// Command echo: writes a failing option back into the command text as it
// would be typed, so that the message report shows it. The writer of each
// keyword and of each command's positional arguments is chosen from constant
// tables; a few keywords and commands have writers of their own.

#include "kernel/lang/cmd_echo.h"

#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"

#include <cmath>
#include <cstring>

namespace {

// Turns the stored arguments of one keyword, or of a command's positional part, back into typed
// form in the command text. The entry point empties the text, copies the argument's ranges in the
// value and text stacks into a context, picks the number format and writes the keyword. A style
// from one of two tables, settled by the command number where needed, then selects the writer. The
// writers append through the context, which shares the command length with the interpreter state.
// The first piece that does not fit sets "UITBUF" and stops the context.
constexpr int ECHO_MAX = 4096;   // the command text's capacity

// The styles fall into three groups. Those up to ECHO_WITH_ARGS are carried out by write_common;
// the ECHO_K_ styles are replaced by one of these in keyword_style; the ECHO_P_ styles are handled
// in write_positional. One byte is enough for a style, which keeps the tables below small.
enum echo_style : uint8_t {
    ECHO_NOTHING,
    ECHO_VALUES,
    ECHO_ITEM_PAIRS,
    ECHO_RAW_TEXTS,
    ECHO_RANGES,
    ECHO_COORD_PAIRS,
    ECHO_QUOTED_TEXTS,
    ECHO_ITEM_RANGES,
    ECHO_VAR_NAMES,
    ECHO_AXIS_LETTERS,
    ECHO_FORMAT,
    ECHO_WITH_ARGS,
    ECHO_POSITIONAL,
    // Keywords whose writer depends on the command.
    ECHO_K_AXIS,
    ECHO_K_ENDPT,
    ECHO_K_EXTEND,
    ECHO_K_FILE,
    ECHO_K_HORVER,
    ECHO_K_INITIAL,
    ECHO_K_LAYERS,
    ECHO_K_LONG,
    ECHO_K_MOVE,
    ECHO_K_NEAR,
    ECHO_K_DRAG_RANGES,
    ECHO_K_PULLDOWN,
    ECHO_K_SELECTION,
    ECHO_K_STRETCH,
    ECHO_K_TEXT,
    ECHO_K_THROUGH,
    ECHO_K_VARIABLE,
    // Positional writers of single commands and pairs.
    ECHO_P_ANGLEOFF,
    ECHO_P_BLEND,
    ECHO_P_CONSTRUCT,
    ECHO_P_CONTOUCH,
    ECHO_P_DISTANCE,
    ECHO_P_DV,
    ECHO_P_VALUES_RAW,
    ECHO_P_LPVARITEM,
    ECHO_P_VALUES_QUOTED,
    ECHO_P_OPTION,
    ECHO_P_SEARCH,
    ECHO_P_TRANSFORM,
    ECHO_P_UNITS,
};

// Indexed by keyword number; the number after each row is that of its first entry. An ECHO_K_
// entry is not a writer yet and has to pass through keyword_style first.
constexpr uint8_t KEYWORD_STYLES[291] = {
    ECHO_VALUES, ECHO_ITEM_PAIRS, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 0
    ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES, ECHO_K_AXIS,  // 4
    ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES, ECHO_VALUES,  // 8
    ECHO_VALUES, ECHO_NOTHING, ECHO_RANGES, ECHO_VALUES,  // 12
    ECHO_VALUES, ECHO_RANGES, ECHO_COORD_PAIRS, ECHO_RANGES,  // 16
    ECHO_VALUES, ECHO_NOTHING, ECHO_VALUES, ECHO_VALUES,  // 20
    ECHO_VALUES, ECHO_VALUES, ECHO_VALUES, ECHO_QUOTED_TEXTS,  // 24
    ECHO_COORD_PAIRS, ECHO_COORD_PAIRS, ECHO_VALUES, ECHO_VALUES,  // 28
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 32
    ECHO_NOTHING, ECHO_VALUES, ECHO_RANGES, ECHO_VALUES,  // 36
    ECHO_VALUES, ECHO_RANGES, ECHO_VALUES, ECHO_QUOTED_TEXTS,  // 40
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_COORD_PAIRS,  // 44
    ECHO_COORD_PAIRS, ECHO_NOTHING, ECHO_COORD_PAIRS, ECHO_RANGES,  // 48
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 52
    ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING,  // 56
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 60
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 64
    ECHO_QUOTED_TEXTS, ECHO_RAW_TEXTS, ECHO_COORD_PAIRS, ECHO_NOTHING,  // 68
    ECHO_NOTHING, ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING,  // 72
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 76
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 80
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 84
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 88
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_K_ENDPT,  // 92
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 96
    ECHO_VALUES, ECHO_K_EXTEND, ECHO_VALUES, ECHO_VALUES,  // 100
    ECHO_VALUES, ECHO_VALUES, ECHO_ITEM_PAIRS, ECHO_K_FILE,  // 104
    ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING, ECHO_VALUES,  // 108
    ECHO_NOTHING, ECHO_VALUES, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS,  // 112
    ECHO_RANGES, ECHO_FORMAT, ECHO_FORMAT, ECHO_COORD_PAIRS,  // 116
    ECHO_QUOTED_TEXTS, ECHO_VALUES, ECHO_VALUES, ECHO_RANGES,  // 120
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_RAW_TEXTS, ECHO_NOTHING,  // 124
    ECHO_NOTHING, ECHO_VALUES, ECHO_VALUES, ECHO_K_HORVER,  // 128
    ECHO_NOTHING, ECHO_VALUES, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 132
    ECHO_RAW_TEXTS, ECHO_K_INITIAL, ECHO_RANGES, ECHO_VALUES,  // 136
    ECHO_ITEM_PAIRS, ECHO_VALUES, ECHO_VALUES, ECHO_VALUES,  // 140
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_K_LAYERS, ECHO_NOTHING,  // 144
    ECHO_NOTHING, ECHO_RANGES, ECHO_VALUES, ECHO_VALUES,  // 148
    ECHO_NOTHING, ECHO_RANGES, ECHO_RANGES, ECHO_RANGES,  // 152
    ECHO_RANGES, ECHO_NOTHING, ECHO_K_LONG, ECHO_NOTHING,  // 156
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 160
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 164
    ECHO_K_MOVE, ECHO_K_NEAR, ECHO_AXIS_LETTERS, ECHO_NOTHING,  // 168
    ECHO_NOTHING, ECHO_RANGES, ECHO_NOTHING, ECHO_NOTHING,  // 172
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES,  // 176
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_QUOTED_TEXTS,  // 180
    ECHO_NOTHING, ECHO_K_DRAG_RANGES, ECHO_VALUES, ECHO_NOTHING,  // 184
    ECHO_VALUES, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_COORD_PAIRS,  // 188
    ECHO_NOTHING, ECHO_VALUES, ECHO_NOTHING, ECHO_VALUES,  // 192
    ECHO_COORD_PAIRS, ECHO_RAW_TEXTS, ECHO_VALUES, ECHO_RANGES,  // 196
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 200
    ECHO_COORD_PAIRS, ECHO_VALUES, ECHO_RAW_TEXTS, ECHO_K_PULLDOWN,  // 204
    ECHO_RANGES, ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING,  // 208
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES,  // 212
    ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING,  // 216
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES,  // 220
    ECHO_RAW_TEXTS, ECHO_K_SELECTION, ECHO_VALUES, ECHO_K_DRAG_RANGES,  // 224
    ECHO_VALUES, ECHO_VALUES, ECHO_RANGES, ECHO_VALUES,  // 228
    ECHO_RANGES, ECHO_NOTHING, ECHO_RAW_TEXTS, ECHO_RAW_TEXTS,  // 232
    ECHO_NOTHING, ECHO_VALUES, ECHO_NOTHING, ECHO_K_ENDPT,  // 236
    ECHO_VALUES, ECHO_NOTHING, ECHO_K_STRETCH, ECHO_VALUES,  // 240
    ECHO_RAW_TEXTS, ECHO_RANGES, ECHO_VALUES, ECHO_NOTHING,  // 244
    ECHO_RANGES, ECHO_VALUES, ECHO_VALUES, ECHO_VALUES,  // 248
    ECHO_ITEM_PAIRS, ECHO_NOTHING, ECHO_NOTHING, ECHO_RANGES,  // 252
    ECHO_RANGES, ECHO_NOTHING, ECHO_K_TEXT, ECHO_ITEM_PAIRS,  // 256
    ECHO_K_THROUGH, ECHO_VALUES, ECHO_VALUES, ECHO_VALUES,  // 260
    ECHO_COORD_PAIRS, ECHO_NOTHING, ECHO_ITEM_PAIRS, ECHO_VALUES,  // 264
    ECHO_NOTHING, ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING,  // 268
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_RANGES, ECHO_VALUES,  // 272
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_RANGES,  // 276
    ECHO_K_VARIABLE, ECHO_NOTHING, ECHO_K_HORVER, ECHO_VALUES,  // 280
    ECHO_RANGES, ECHO_VALUES, ECHO_COORD_PAIRS, ECHO_WITH_ARGS,  // 284
    ECHO_VALUES, ECHO_VALUES, ECHO_POSITIONAL,  // 288
};

// Indexed by command number. ECHO_P_ styles occur in this table and not in the keyword table,
// because their writers are reached from write_positional alone.
constexpr uint8_t POSITIONAL_STYLES[377] = {
    ECHO_NOTHING, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_PAIRS,  // 0
    ECHO_ITEM_PAIRS, ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_ITEM_PAIRS,  // 4
    ECHO_ITEM_PAIRS, ECHO_ITEM_PAIRS, ECHO_P_ANGLEOFF, ECHO_P_ANGLEOFF,  // 8
    ECHO_ITEM_PAIRS, ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_VALUES,  // 12
    ECHO_NOTHING, ECHO_VALUES, ECHO_NOTHING, ECHO_ITEM_RANGES,  // 16
    ECHO_NOTHING, ECHO_ITEM_PAIRS, ECHO_NOTHING, ECHO_COORD_PAIRS,  // 20
    ECHO_P_BLEND, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 24
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 28
    ECHO_NOTHING, ECHO_P_BLEND, ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS,  // 32
    ECHO_NOTHING, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 36
    ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 40
    ECHO_VALUES, ECHO_VALUES, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 44
    ECHO_VALUES, ECHO_RAW_TEXTS, ECHO_RAW_TEXTS, ECHO_NOTHING,  // 48
    ECHO_NOTHING, ECHO_NOTHING, ECHO_P_CONSTRUCT, ECHO_P_CONTOUCH,  // 52
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_P_BLEND,  // 56
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 60
    ECHO_ITEM_RANGES, ECHO_RAW_TEXTS, ECHO_ITEM_PAIRS, ECHO_QUOTED_TEXTS,  // 64
    ECHO_VAR_NAMES, ECHO_RAW_TEXTS, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 68
    ECHO_NOTHING, ECHO_ITEM_PAIRS, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 72
    ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS, ECHO_P_DISTANCE, ECHO_ITEM_RANGES,  // 76
    ECHO_RAW_TEXTS, ECHO_RAW_TEXTS, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 80
    ECHO_NOTHING, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_NOTHING,  // 84
    ECHO_VALUES, ECHO_NOTHING, ECHO_NOTHING, ECHO_ITEM_RANGES,  // 88
    ECHO_P_DV, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 92
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_NOTHING,  // 96
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 100
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 104
    ECHO_QUOTED_TEXTS, ECHO_ITEM_RANGES, ECHO_P_CONSTRUCT, ECHO_NOTHING,  // 108
    ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS, ECHO_NOTHING, ECHO_VALUES,  // 112
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 116
    ECHO_NOTHING, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_FORMAT,  // 120
    ECHO_RAW_TEXTS, ECHO_VAR_NAMES, ECHO_NOTHING, ECHO_ITEM_RANGES,  // 124
    ECHO_QUOTED_TEXTS, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_VALUES,  // 128
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS, ECHO_NOTHING,  // 132
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_NOTHING,  // 136
    ECHO_RAW_TEXTS, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_ITEM_PAIRS,  // 140
    ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_VALUES, ECHO_RAW_TEXTS,  // 144
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_VALUES,  // 148
    ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES, ECHO_NOTHING,  // 152
    ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 156
    ECHO_QUOTED_TEXTS, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS,  // 160
    ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_NOTHING,  // 164
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_VALUES,  // 168
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_RAW_TEXTS,  // 172
    ECHO_P_VALUES_RAW, ECHO_P_LPVARITEM, ECHO_P_VALUES_RAW, ECHO_ITEM_RANGES,  // 176
    ECHO_QUOTED_TEXTS, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_NOTHING,  // 180
    ECHO_COORD_PAIRS, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_VAR_NAMES,  // 184
    ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_VALUES,  // 188
    ECHO_RAW_TEXTS, ECHO_ITEM_PAIRS, ECHO_ITEM_PAIRS, ECHO_ITEM_RANGES,  // 192
    ECHO_ITEM_PAIRS, ECHO_ITEM_RANGES, ECHO_ITEM_PAIRS, ECHO_QUOTED_TEXTS,  // 196
    ECHO_VALUES, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_ITEM_RANGES,  // 200
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_RAW_TEXTS,  // 204
    ECHO_NOTHING, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS,  // 208
    ECHO_QUOTED_TEXTS, ECHO_NOTHING, ECHO_NOTHING, ECHO_VALUES,  // 212
    ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS, ECHO_VALUES, ECHO_QUOTED_TEXTS,  // 216
    ECHO_NOTHING, ECHO_QUOTED_TEXTS, ECHO_NOTHING, ECHO_VALUES,  // 220
    ECHO_NOTHING, ECHO_VAR_NAMES, ECHO_P_VALUES_QUOTED, ECHO_QUOTED_TEXTS,  // 224
    ECHO_RAW_TEXTS, ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS, ECHO_ITEM_RANGES,  // 228
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_RAW_TEXTS, ECHO_ITEM_RANGES,  // 232
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 236
    ECHO_ITEM_RANGES, ECHO_VAR_NAMES, ECHO_NOTHING, ECHO_P_OPTION,  // 240
    ECHO_NOTHING, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS,  // 244
    ECHO_ITEM_RANGES, ECHO_VAR_NAMES, ECHO_ITEM_RANGES, ECHO_COORD_PAIRS,  // 248
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_PAIRS, ECHO_NOTHING,  // 252
    ECHO_VALUES, ECHO_VALUES, ECHO_NOTHING, ECHO_VALUES,  // 256
    ECHO_NOTHING, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_NOTHING,  // 260
    ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_VALUES, ECHO_ITEM_RANGES,  // 264
    ECHO_ITEM_RANGES, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_NOTHING,  // 268
    ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_QUOTED_TEXTS, ECHO_RAW_TEXTS,  // 272
    ECHO_QUOTED_TEXTS, ECHO_ITEM_PAIRS, ECHO_RAW_TEXTS, ECHO_RAW_TEXTS,  // 276
    ECHO_P_BLEND, ECHO_ITEM_RANGES, ECHO_RANGES, ECHO_VAR_NAMES,  // 280
    ECHO_NOTHING, ECHO_ITEM_PAIRS, ECHO_NOTHING, ECHO_ITEM_RANGES,  // 284
    ECHO_ITEM_RANGES, ECHO_ITEM_PAIRS, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 288
    ECHO_VALUES, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 292
    ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_RAW_TEXTS, ECHO_RAW_TEXTS,  // 296
    ECHO_NOTHING, ECHO_VALUES, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 300
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_RAW_TEXTS, ECHO_RAW_TEXTS,  // 304
    ECHO_NOTHING, ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_NOTHING,  // 308
    ECHO_NOTHING, ECHO_VALUES, ECHO_VALUES, ECHO_P_SEARCH,  // 312
    ECHO_RAW_TEXTS, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_ITEM_PAIRS,  // 316
    ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING, ECHO_NOTHING,  // 320
    ECHO_NOTHING, ECHO_VALUES, ECHO_ITEM_RANGES, ECHO_RAW_TEXTS,  // 324
    ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_VALUES, ECHO_ITEM_RANGES,  // 328
    ECHO_ITEM_RANGES, ECHO_QUOTED_TEXTS, ECHO_COORD_PAIRS, ECHO_ITEM_RANGES,  // 332
    ECHO_VALUES, ECHO_ITEM_PAIRS, ECHO_COORD_PAIRS, ECHO_ITEM_RANGES,  // 336
    ECHO_ITEM_RANGES, ECHO_RAW_TEXTS, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 340
    ECHO_COORD_PAIRS, ECHO_QUOTED_TEXTS, ECHO_NOTHING, ECHO_RAW_TEXTS,  // 344
    ECHO_NOTHING, ECHO_P_TRANSFORM, ECHO_QUOTED_TEXTS, ECHO_ITEM_RANGES,  // 348
    ECHO_ITEM_RANGES, ECHO_ITEM_RANGES, ECHO_NOTHING, ECHO_VALUES,  // 352
    ECHO_NOTHING, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 356
    ECHO_ITEM_RANGES, ECHO_P_UNITS, ECHO_RAW_TEXTS, ECHO_COORD_PAIRS,  // 360
    ECHO_NOTHING, ECHO_NOTHING, ECHO_ITEM_RANGES, ECHO_ITEM_RANGES,  // 364
    ECHO_RAW_TEXTS, ECHO_NOTHING, ECHO_QUOTED_TEXTS, ECHO_RAW_TEXTS,  // 368
    ECHO_NOTHING, ECHO_NOTHING, ECHO_COORD_PAIRS, ECHO_NOTHING,  // 372
    ECHO_NOTHING,  // 376
};

// The name is blank-padded to ten characters with a terminating zero. Its upper-case letters are
// what gets echoed, so BEEp is written as BEE.
struct control_name {
    unsigned char code;
    char name[11];
};

// Screen-control bytes and their names (the upper-case letters are written).
constexpr control_name CONTROL_NAMES[19] = {
    {148, "DCA       "}, {7, "BEEp      "},   {128, "NORmal    "}, {144, "UNDerline "},
    {129, "REVerse   "}, {136, "DIM       "},  {143, "BLInk     "}, {158, "YELlow    "},
    {137, "RED       "}, {141, "CYAn      "},  {139, "GREen     "}, {142, "MAGenta   "},
    {157, "YELREV    "}, {133, "MAGREV    "},  {134, "YELUND    "}, {135, "MAGUND    "},
    {145, "CEL       "}, {146, "CLA       "},  {147, "CLG       "},
};
// This control is set apart because it takes the two bytes after it as parameters, while the other
// named ones stand alone.
constexpr unsigned char CONTROL_DCA = 148;

// Option names of the OPTion command, numbered 1 to 20.
constexpr char OPTION_NAMES[21][11] = {
    "          ", "BRIdges   ", "PLOtfit   ", "FOLlow    ", "CP        ", "ORIgin    ", "BEEp      ",
    "QUIck     ", "DEBug     ", "MPLOT     ", "ECHo      ", "COMplement", "SEEd      ", "CURsor    ",
    "FILL      ", "BEZIER    ", "COLORMAP  ", "SKIPMAIN  ", "UPFULLSEC ", "BMPGRAPH  ", "NEWOLAY   ",
};

// ---- Output -----------------------------------------------------------------

// Appends n bytes to a buffer of `limit` bytes holding *len; "UITBUF" and
// nothing written when they do not fit.
bool put(char* buffer, int16_t* len, const char* s, int n, int limit = ECHO_MAX)
{
    // Nothing to write counts as success, so an empty piece does not stop the echo even when the
    // buffer is full.
    if (n <= 0)
        return true;
    // The sum is made in int, so it cannot wrap round the 16-bit length. A piece goes in whole or
    // not at all.
    if (*len < 0 || *len + n > limit) {
        msgcode_set("UITBUF");
        return false;
    }
    // The length doubles as the offset of the next free byte. No terminating zero is added.
    std::memcpy(buffer + *len, s, static_cast<std::size_t>(n));
    *len = static_cast<int16_t>(*len + n);
    return true;
}

// Writes v in decimal and returns the number of characters, without a terminating zero. The caller
// provides the room.
int put_int(char* out, long v)
{
    char tmp[24];
    int n = 0;
    bool neg = v < 0;
    // Negating as unsigned gives the right magnitude even for the smallest long, whose positive
    // value a long cannot hold.
    unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    // The loop runs at least once, so 0 is written as "0".
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u > 0);
    int k = 0;
    if (neg)
        out[k++] = '-';
    // The digits were collected from the last to the first, so they are copied backwards: -42 is
    // held as '2', '4' and comes out as "-42".
    while (n > 0)
        out[k++] = tmp[--n];
    return k;
}

// The echo being written into the command text.
struct echo_ctx {
    // Where the argument's values and texts lie in the stacks, and its number format. Some
    // positional writers lower value_count so that a trailing mode value is not echoed.
    zechorec rec;
    // Selects the positional writer, and settles the keywords whose style depends on the command.
    int command;
    char* buf;       // cmdtext from position 1
    int16_t* len;    // cmdlen
    bool stopped;    // the buffer is full: nothing more is written

    bool out(const char* s, int n)
    {
        // Once a piece was refused, shorter ones that would still fit are dropped too. The echo is
        // thus cut off at one place and has no holes.
        if (stopped)
            return false;
        if (!put(buf, len, s, n))
            stopped = true;
        return !stopped;
    }
    bool out(const char* s) { return out(s, static_cast<int>(std::strlen(s))); }

    void number(double v, char letter, int width, int decimals)
    {
        if (stopped)
            return;
        // Starts at the current length, so that a call which leaves it alone can be told from one
        // that wrote something.
        int16_t newlen = *len;
        real_format(v, letter, width, decimals, buf, *len, &newlen);
        if (newlen == *len)   // refused with "UITBUF": every number writes something
            stopped = true;
        *len = newlen;
    }

    // Value i of the keyword (0-based); 0 when out of range.
    double value(int i) const
    {
        // A missing value reads as 0, so a writer may ask for a fixed position without checking
        // the count first.
        if (i < 0 || i >= rec.value_count)
            return 0.0;
        return zstate->value_stack[static_cast<std::size_t>(rec.first_value + i)];
    }
    // Text i of the keyword; false when out of range.
    bool text(int i, const char** s, int* n) const
    {
        // When the result is false, *s and *n are left as they were, which is why callers set them
        // beforehand. On success *s points into the shared text area and is not zero-terminated;
        // its length is *n.
        if (i < 0 || i >= rec.text_count)
            return false;
        int t = rec.first_text + i;
        // A text runs from its own bound up to the bound of the next one. With bounds 5 and 9 it
        // is the 4 bytes from offset 5. Bounds that run backwards or leave the area are refused.
        int a = zstate->text_bounds[static_cast<std::size_t>(t)];
        int b = zstate->text_bounds[static_cast<std::size_t>(t) + 1];
        if (a < 0 || b < a || b > TEXT_AREA_LEN)
            return false;
        *s = zstate->text_area.data() + a;
        *n = b - a;
        return true;
    }
};

long rounded(double v)
{
    // Written as a negated comparison so that a NaN takes this branch as well; it gives
    // 2000000000. The limit stays below the largest 32-bit long, so the rounding below cannot
    // overflow where long has 32 bits.
    if (!(std::fabs(v) < 2e9))
        return v < 0 ? -2000000000L : 2000000000L;
    return std::lround(v);
}

// ---- Writers ------------------------------------------------------------------

void w_values(echo_ctx& c, int from, int count, int decimals)
{
    // The loop also ends at the record's own count, so a caller may ask for more values than there
    // are. No blank is written here, unlike in the other writers; width 1 is passed where those
    // write a blank and pass 0.
    for (int i = from; i < from + count && i < c.rec.value_count; ++i)
        c.number(c.value(i), c.rec.letter, 1, decimals);
}

void w_coord_pairs(echo_ctx& c, int from, int count)
{
    // Needs both members of a pair: of five values, 0 to 3 make two pairs and the last is left
    // out.
    for (int i = from; i + 1 < from + count; i += 2) {
        c.out(" (");
        c.number(c.value(i), c.rec.letter, 0, c.rec.decimals);
        c.out(",");
        c.number(c.value(i + 1), c.rec.letter, 0, c.rec.decimals);
        c.out(")");
    }
}

void w_ranges(echo_ctx& c, int from, int count)
{
    // Each two values are the ends of a range: 3 and 3 give one number, 3 and 5 give "..", with a
    // number on both sides. A start of 0 or less is left open, as in "..5", and an end of 1e10 or
    // more is open as well, as in "3..".
    for (int i = from; i + 1 < from + count; i += 2) {
        double a = c.value(i), b = c.value(i + 1);
        c.out(" ");
        if (a > 0)
            c.number(a, c.rec.letter, 0, c.rec.decimals);
        // Ends that differ by 0.005 or less count as equal, so rounding noise does not turn a
        // single number into a range.
        if (b > a + 0.005) {
            c.out("..");
            if (b < 1e10)
                c.number(b, c.rec.letter, 0, c.rec.decimals);
        }
    }
}

// "(" text "," value ")" of text t and value v, without a leading blank.
void item_pair(echo_ctx& c, int t, int v)
{
    const char* s = nullptr;
    int n = 0;
    c.out("(");
    // Without a text, or with an empty one, the comma goes too and the value stands alone in the
    // brackets.
    if (c.text(t, &s, &n) && n > 0) {
        c.out(s, n);
        c.out(",");
    }
    // A fixed format is used here, not the display format in the record.
    c.number(c.value(v), 'D', 0, 2);
    c.out(")");
}

// Item pairs of texts from t on, each with the value of the same rank from v.
void w_item_pairs(echo_ctx& c, int t, int count, int v)
{
    // The texts limit the loop. A text without a value of its rank gets 0, because value() gives 0
    // outside its range.
    for (int i = 0; i < count && t + i < c.rec.text_count; ++i) {
        c.out(" ");
        item_pair(c, t + i, v + i);
    }
}

void w_item_ranges(echo_ctx& c, int from, int count)
{
    // The same open and closed ends as in w_ranges, but each end is an item pair whose text has
    // the same index as its value.
    for (int i = from; i + 1 < from + count; i += 2) {
        double a = c.value(i), b = c.value(i + 1);
        c.out(" ");
        if (a > 0)
            item_pair(c, i, i);
        if (b > a + 0.005) {
            c.out("..");
            if (b < 1e10)
                item_pair(c, i + 1, i + 1);
        }
    }
}

void w_raw_texts(echo_ctx& c, int from, int count)
{
    for (int i = from; i < from + count && i < c.rec.text_count; ++i) {
        const char* s = nullptr;
        int n = 0;
        // A text that cannot be read is passed over and the following ones are still written.
        if (!c.text(i, &s, &n) || c.stopped)
            continue;
        // The blank and the text are measured together, so a text that does not fit leaves no
        // stray blank behind. This limit leaves one byte of the buffer free.
        if (*c.len + 1 + n > ECHO_MAX - 1) {
            msgcode_set("UITBUF");
            c.stopped = true;
            return;
        }
        c.out(" ");
        c.out(s, n);
    }
}

void quoted_text(echo_ctx& c, int i)
{
    const char* s = nullptr;
    int n = 0;
    // Checked before the blank is written, so an unreadable text leaves no trace in the echo.
    if (!c.text(i, &s, &n) || c.stopped)
        return;
    c.out(" ");
    if (c.stopped)
        return;
    // This call gets the bare buffer and length and knows nothing of the context, so a refusal has
    // to be picked up from the message code afterwards. It writes piece by piece: a text that
    // overflows may be left there in part, unlike a raw text.
    text_quote_echo(s, n, c.buf, c.len);
    if (msgcode_is("UITBUF"))
        c.stopped = true;
}

void w_quoted_texts(echo_ctx& c, int from, int count)
{
    for (int i = from; i < from + count && i < c.rec.text_count; ++i)
        quoted_text(c, i);
}

void var_name(echo_ctx& c, int k)
{
    char name[64];
    int end = 0;
    // Names are numbered from 1. The formatter sets end, which is then used as the length, so the
    // name needs no terminating zero.
    varname_format(&zstate->stmt_names[static_cast<std::size_t>(k)], 1, &end, name);
    c.out(" ");
    c.out(name, end);
}

int var_name_count()
{
    // Held between 0 and STMT_NAMES_MAX, so that a damaged count cannot lead the loops past the
    // name list.
    int n = zstate->stmt_name_count;
    return n < 0 ? 0 : (n > STMT_NAMES_MAX ? STMT_NAMES_MAX : n);
}

void w_var_names(echo_ctx& c)
{
    for (int k = 1; k <= var_name_count(); ++k)
        var_name(c, k);
}

void w_axis_letters(echo_ctx& c)
{
    // 1 gives " X", 2 gives " Y" and 3 gives " X Y". A missing value reads as 0 and gives " X".
    long v = rounded(c.value(0));
    if (v != 2)
        c.out(" X");
    if (v >= 2)
        c.out(" Y");
}

void w_format(echo_ctx& c)
{
    long v = rounded(c.value(0));
    char letter;
    int width, decimals;
    // The value is a packed format code. For example 4116 is 4096 + 16 + 4: letter F, width 1, 4
    // decimals, echoed as " 4/". The width is unpacked but not written.
    numfmt_unpack(static_cast<uint16_t>(v & 0xFFFF), &letter, &width, &decimals);
    char text[16];
    int n = 0;
    text[n++] = ' ';
    // The backquote format is echoed without its decimals; the other letters follow the number.
    if (letter == '`') {
        text[n++] = '`';
    } else {
        n += put_int(text + n, decimals);
        if (letter == 'F')
            text[n++] = '/';
        else if (letter == 'Q') {
            text[n++] = '/';
            text[n++] = '/';
        } else if (letter == '.')
            text[n++] = '.';
    }
    c.out(text, n);
}

void w_with_args(echo_ctx& c)
{
    // The name list keeps the order of the arguments, while numbers and texts lie in separate
    // stacks. Each kind therefore has its own counter: number, text, number takes value 0, text 0,
    // value 1.
    int vi = 0, ti = 0;
    for (int k = 1; k <= var_name_count(); ++k) {
        int32_t kind = zstate->stmt_names[static_cast<std::size_t>(k)].kind;
        if (kind == 0) {
            c.out(" ");
            c.number(c.value(vi++), c.rec.letter, 0, c.rec.decimals);
        } else if (kind == 37) {
            quoted_text(c, ti++);
        } else {
            var_name(c, k);
        }
    }
}

bool command_in(int command, std::initializer_list<int> list)
{
    for (int v : list)
        if (v == command)
            return true;
    return false;
}

// Resolves the keywords whose writer depends on the command.
int keyword_style(int keyword, int command)
{
    // Styles that do not depend on the command reach the default branch and are returned
    // unchanged.
    int s = KEYWORD_STYLES[keyword];
    switch (s) {
    case ECHO_K_AXIS: return command == 83 ? ECHO_VALUES : ECHO_NOTHING;
    case ECHO_K_ENDPT: return command_in(command, {112, 202, 203}) ? ECHO_ITEM_PAIRS : ECHO_NOTHING;
    case ECHO_K_EXTEND: return command == 39 ? ECHO_VALUES : ECHO_COORD_PAIRS;
    case ECHO_K_FILE:
        // Three outcomes here: values for these commands, variable names for 242, and raw texts
        // for the rest.
        if (command_in(command, {43, 125, 276}))
            return ECHO_VALUES;
        return command == 242 ? ECHO_VAR_NAMES : ECHO_RAW_TEXTS;
    case ECHO_K_HORVER: return command == 83 ? ECHO_VALUES : ECHO_COORD_PAIRS;
    case ECHO_K_INITIAL: return command == 23 ? ECHO_QUOTED_TEXTS : ECHO_VALUES;
    case ECHO_K_LAYERS: return command == 114 ? ECHO_VALUES : ECHO_RAW_TEXTS;
    case ECHO_K_LONG: return command_in(command, {180, 34}) ? ECHO_VALUES : ECHO_NOTHING;
    case ECHO_K_MOVE: return command_in(command, {118, 82}) ? ECHO_VALUES : ECHO_NOTHING;
    case ECHO_K_NEAR: return command == 83 ? ECHO_NOTHING : ECHO_COORD_PAIRS;
    case ECHO_K_DRAG_RANGES: return command == 83 ? ECHO_VALUES : ECHO_RANGES;
    case ECHO_K_PULLDOWN: return command == 113 ? ECHO_QUOTED_TEXTS : ECHO_NOTHING;
    case ECHO_K_SELECTION:
        // The listed commands echo the bare keyword, without values.
        return command_in(command, {5, 64, 82, 118, 138, 144, 195, 197, 250, 328, 366}) ? ECHO_NOTHING
                                                                                          : ECHO_VALUES;
    case ECHO_K_STRETCH: return command == 118 ? ECHO_VALUES : ECHO_COORD_PAIRS;
    case ECHO_K_TEXT: return command == 253 ? ECHO_VAR_NAMES : ECHO_QUOTED_TEXTS;
    case ECHO_K_THROUGH: return command == 54 ? ECHO_NOTHING : ECHO_COORD_PAIRS;
    case ECHO_K_VARIABLE: return command == 150 ? ECHO_QUOTED_TEXTS : ECHO_VAR_NAMES;
    default: return s;
    }
}

// The writers shared by keywords and positional arguments.
bool write_common(echo_ctx& c, int style)
{
    // Returns false when the style has no shared writer, which sends write_positional on to its
    // own cases. ECHO_NOTHING returns true, since writing nothing is its complete result.
    const zechorec& r = c.rec;
    switch (style) {
    case ECHO_NOTHING: return true;
    case ECHO_VALUES: w_values(c, 0, r.value_count, r.decimals); return true;
    case ECHO_ITEM_PAIRS: w_item_pairs(c, 0, r.text_count, 0); return true;
    case ECHO_RAW_TEXTS: w_raw_texts(c, 0, r.text_count); return true;
    case ECHO_RANGES: w_ranges(c, 0, r.value_count); return true;
    case ECHO_COORD_PAIRS: w_coord_pairs(c, 0, r.value_count); return true;
    case ECHO_QUOTED_TEXTS: w_quoted_texts(c, 0, r.text_count); return true;
    case ECHO_ITEM_RANGES: w_item_ranges(c, 0, r.value_count); return true;
    case ECHO_VAR_NAMES: w_var_names(c); return true;
    case ECHO_AXIS_LETTERS: w_axis_letters(c); return true;
    case ECHO_FORMAT: w_format(c); return true;
    case ECHO_WITH_ARGS: w_with_args(c); return true;
    default: return false;
    }
}

void write_positional(echo_ctx& c)
{
    int command = c.command;
    // Keeps the index inside the table and leaves out the numbers at both ends.
    if (command < 2 || command > 374)
        return;
    int style = POSITIONAL_STYLES[command];
    if (write_common(c, style))
        return;
    const zechorec& r = c.rec;
    // A copy taken before any case lowers the count in the record; r refers to that same record
    // and would show the lowered number.
    int nv = r.value_count;
    switch (style) {
    case ECHO_P_ANGLEOFF:
        c.number(c.value(1), r.letter, 1, 0);
        c.out("  ");
        w_values(c, 0, nv, r.decimals);
        return;
    case ECHO_P_BLEND:
        w_values(c, 0, 1, r.decimals);
        // Exactly three values mean that two items follow: text 0 goes with value 1 and text 1
        // with value 2, as value 0 is already written.
        if (nv == 3) {
            for (int i = 0; i < 2; ++i) {
                c.out(" ");
                item_pair(c, i, i + 1);
            }
        }
        return;
    case ECHO_P_CONSTRUCT: {
        if (nv < 1)
            return;
        // The last value is a mode, not an argument. With 2.5, 4 and 1 the mode is 1, so X is
        // written, followed by 2.5 and 4.
        long m = rounded(c.value(nv - 1));
        // Taking the mode off the count keeps it out of the echo, because the writers stop at this
        // count.
        c.rec.value_count = nv - 1;
        if (m == 1) {
            c.out(" X");
            w_values(c, 0, nv - 1, r.decimals);
        } else if (m == 2) {
            c.out(" Y");
            w_values(c, 0, nv - 1, r.decimals);
        } else if (m >= 3) {
            w_item_pairs(c, 0, r.text_count, 0);
        }
        return;
    }
    case ECHO_P_CONTOUCH:
        c.number(c.value(1), r.letter, 1, 0);
        for (int i = 1; i <= 3; ++i) {
            c.out(" ");
            item_pair(c, i, i + 1);
        }
        return;
    case ECHO_P_DISTANCE: {
        if (nv < 1)
            return;
        // The mode tells how both ends were given. Odd means the first is a coordinate pair, even
        // an item; 4 or more means the second is a coordinate pair, 2 or 3 an item. Mode 3 with
        // values x, y, v and one text thus gives "(x,y)" and then the text with v.
        long m = rounded(c.value(nv - 1));
        c.rec.value_count = nv - 1;
        // Separate counters, because a coordinate pair uses two values and no text while an item
        // uses one of each.
        int vi = 0, ti = 0;
        if (m % 2 != 0) {
            w_coord_pairs(c, vi, 2);
            vi += 2;
        } else {
            c.out(" ");
            item_pair(c, ti++, vi++);
        }
        if (m >= 4)
            w_coord_pairs(c, vi, 2);
        else if (m == 2 || m == 3)
            w_item_pairs(c, ti, r.text_count - ti, vi);
        return;
    }
    case ECHO_P_DV:
        // Variable names come first when the statement has them; the raw texts are used when it
        // has none.
        if (var_name_count() > 0)
            w_var_names(c);
        else
            w_raw_texts(c, 0, r.text_count);
        return;
    case ECHO_P_VALUES_RAW:
        w_values(c, 0, nv, r.decimals);
        w_raw_texts(c, 0, r.text_count);
        return;
    case ECHO_P_LPVARITEM:
        w_values(c, 0, 1, r.decimals);
        // The order is interleaved: value 0, text 0, value 1, text 1. With fewer than two texts
        // the echo ends after value 0.
        if (r.text_count >= 2) {
            quoted_text(c, 0);
            w_values(c, 1, 1, r.decimals);
            quoted_text(c, 1);
        }
        return;
    case ECHO_P_VALUES_QUOTED:
        w_values(c, 0, nv, r.decimals);
        w_quoted_texts(c, 0, r.text_count);
        return;
    case ECHO_P_OPTION: {
        if (nv != 1)
            return;
        long v = rounded(c.value(0));
        // Entry and state are packed in one number, the entry times 4 plus the state. 26 is entry
        // 6 with remainder 2 and is echoed as " BEEP ON"; 25 gives " BEEP OFF".
        long entry = v / 4;
        // Entry 0 is the blank name at the head of the list, so numbers below 4 write nothing.
        if (v < 0 || entry < 1 || entry > 20)
            return;
        cmdtext_append_word(OPTION_NAMES[entry]);
        cmdtext_append_word(v % 4 == 2 ? "ON        " : "OFF       ");
        return;
    }
    case ECHO_P_SEARCH: {
        const char* prev = nullptr;
        // No text has length -1, so the first one differs from it and memcmp is not reached while
        // prev is still null.
        int prev_n = -1;
        for (int i = 0; i < r.text_count; ++i) {
            const char* s = nullptr;
            int n = 0;
            if (!c.text(i, &s, &n))
                continue;
            // An empty text would vanish from the echo, so "=" is written for it.
            if (n == 0) {
                s = "=";
                n = 1;
            }
            // Neighbours with the same text are joined: the text is written once and the letters
            // follow. Texts A, A, B with kinds 0, 1, 2 give " A,TI B,W". Equal texts that are not
            // next to each other are written again.
            if (prev_n != n || std::memcmp(prev, s, static_cast<std::size_t>(n)) != 0) {
                c.out(" ");
                c.out(s, n);
                c.out(",");
            }
            prev = s;
            prev_n = n;
            long kind = rounded(c.value(i));
            c.out(kind == 0 ? "T" : kind == 1 ? "I" : kind == 2 ? "W" : "L");
        }
        return;
    }
    case ECHO_P_TRANSFORM: {
        if (nv < 1)
            return;
        // The last value is a switch: 0 means the others are item ranges, anything else that they
        // are coordinate pairs. As above, it is taken off the count first.
        double last = c.value(nv - 1);
        c.rec.value_count = nv - 1;
        if (last == 0.0)
            w_item_ranges(c, 0, nv - 1);
        else
            w_coord_pairs(c, 0, nv - 1);
        return;
    }
    case ECHO_P_UNITS:
        c.out(rounded(c.value(0)) == 1 ? " I" : " M");
        return;
    default:
        return;
    }
}

} // namespace

void echo_keyword_abbrev(const zechorec* rec)
{
    // KW_NONE, which stands for the positional arguments, has no word to write and is turned away
    // with the numbers outside the table.
    if (rec->keyword < 0 || rec->keyword >= KW_NONE)
        return;
    const char* word = keyword_table[rec->keyword].word;
    int len = 0;
    while (len < 10 && word[len] != ' ')
        ++len;
    char text[10];
    int n = 0;
    // A four-letter word whose last letter alone could be dropped is written in full, so a table
    // word spelled like "STEp" becomes "STEP". Longer words are cut to their upper-case letters
    // and digits.
    if (len == 4 && word[3] >= 'a' && word[3] <= 'z') {
        for (int i = 0; i < 4; ++i)
            text[n++] = ascii_upper(word[i]);
    } else {
        for (int i = 0; i < len; ++i)
            if ((word[i] >= 'A' && word[i] <= 'Z') || (word[i] >= '0' && word[i] <= '9'))
                text[n++] = word[i];
    }
    // Columns count from 1, so the text starts one byte into the array. No blank is put in front,
    // as the keyword opens the echo.
    put(zstate->cmdtext.data() + 1, &zstate->cmdlen, text, n);
}

void cmdtext_append_word(const char* word)
{
    // Room for the leading blank and ten characters. The whole word is written in upper case, not
    // its abbreviation as in echo_keyword_abbrev.
    char text[11];
    int n = 0;
    text[n++] = ' ';
    for (int i = 0; i < 10; ++i)
        if (word[i] != ' ' && word[i] != '\0')
            text[n++] = ascii_upper(word[i]);
    put(zstate->cmdtext.data() + 1, &zstate->cmdlen, text, n);
}

void text_quote_echo(const char* text, int len, char* buffer, int16_t* buflen)
{
    // An empty text still has to show as an argument, so it becomes a pair of quotes.
    if (len <= 0) {
        put(buffer, buflen, "\"\"", 2);
        return;
    }
    // The other bytes, 0 to 31, 127 to 160 and 255, cannot stand inside quotes here and are
    // written as "#" items.
    auto printable = [](unsigned char u) { return (u >= 32 && u <= 126) || (u >= 161 && u <= 254); };
    bool wrote_any = false;
    // Tells whether a quoted part needs a blank in front of it. Two quoted parts cannot be
    // neighbours, since each one takes the longest printable run.
    bool after_control = false;
    int p = 0;
    while (p < len) {
        unsigned char u = static_cast<unsigned char>(text[p]);
        if (printable(u)) {
            int end = p;
            bool has_dq = false, has_sq = false;
            // Finds the end of the run and notes which quote characters it holds, because the
            // choice of the enclosing quote depends on the whole run.
            while (end < len && printable(static_cast<unsigned char>(text[end]))) {
                has_dq = has_dq || text[end] == '"';
                has_sq = has_sq || text[end] == '\'';
                ++end;
            }
            if (after_control && !put(buffer, buflen, " ", 1))
                return;
            // Apostrophes enclose the run when it holds double quotes and no apostrophe, so 5"
            // becomes '5"'. In the other cases double quotes are used, and any inside are doubled:
            // it's 5" becomes "it's 5""".
            char q = (has_dq && !has_sq) ? '\'' : '"';
            if (!put(buffer, buflen, &q, 1))
                return;
            for (int i = p; i < end; ++i) {
                if (q == '"' && text[i] == '"' && !put(buffer, buflen, "\"", 1))
                    return;
                if (!put(buffer, buflen, text + i, 1))
                    return;
            }
            if (!put(buffer, buflen, &q, 1))
                return;
            p = end;
            after_control = false;
            wrote_any = true;
            continue;
        }
        // A control item.
        char item[24];
        // The longest item, a blank, "#", the letters, two numbers and the closing marks, stays
        // well within the buffer.
        int n = 0;
        if (wrote_any)
            item[n++] = ' ';
        item[n++] = '#';
        const control_name* named = nullptr;
        for (const control_name& cn : CONTROL_NAMES)
            if (cn.code == u)
                named = &cn;
        int used = 1;
        // The DCA control needs both of its parameter bytes. With fewer left it is written as a
        // plain number, #148, and the bytes after it are handled by themselves.
        if (named && (u != CONTROL_DCA || p + 2 < len)) {
            for (int i = 0; i < 10; ++i)
                if (named->name[i] >= 'A' && named->name[i] <= 'Z')
                    item[n++] = named->name[i];
            if (u == CONTROL_DCA) {
                // Both parameters are stored with 8 added. The bytes 148, 18, 28 are therefore
                // written as #DCA10.20$.
                n += put_int(item + n, static_cast<unsigned char>(text[p + 1]) - 8);
                item[n++] = '.';
                n += put_int(item + n, static_cast<unsigned char>(text[p + 2]) - 8);
                used = 3;
            }
            item[n++] = '$';
        } else {
            // Control bytes without a name are given by number and without the closing "$": byte
            // 10 becomes #10.
            n += put_int(item + n, u);
        }
        if (!put(buffer, buflen, item, n))
            return;
        // Moves past the control and its parameters, which is 3 bytes for a complete DCA and 1
        // otherwise.
        p += used;
        after_control = true;
        wrote_any = true;
    }
}

void cmdecho_append_keyword(int keyword, float unit_factor)
{
    zstate_rec* z = zstate;
    // Emptied before the keyword is checked, so the echo replaces the command text, and a number
    // outside the range leaves it empty.
    z->cmdlen = 0;
    if (keyword < 0 || keyword > KW_NONE)
        return;
    echo_ctx c{};
    c.command = z->command;
    c.buf = z->cmdtext.data() + 1;
    c.len = &z->cmdlen;
    c.stopped = false;
    zechorec& r = c.rec;
    const zoptarg_rec& a = z->zoptarg[static_cast<std::size_t>(keyword)];
    r.keyword = keyword;
    r.first_value = a.first_value;
    r.value_count = a.value_count;
    r.first_text = a.first_text;
    r.text_count = a.text_count;
    // Only values and texts inside the stacks are read.
    if (r.first_value < 1 || r.value_count < 0)
        r.value_count = 0;
    else if (r.first_value + r.value_count - 1 > VALUE_STACK_MAX)
        r.value_count = VALUE_STACK_MAX - r.first_value + 1;
    // The text numbers get the same treatment as the value numbers: a bad start drops them all,
    // and a count that is too large is cut at the end of the stack.
    if (r.first_text < 1 || r.text_count < 0)
        r.text_count = 0;
    else if (r.first_text + r.text_count - 1 > VALUE_STACK_MAX)
        r.text_count = VALUE_STACK_MAX - r.first_text + 1;
    // Without display settings a fixed format with 2 decimals is used, so an echo is possible
    // before they exist.
    if (zdispfmt == nullptr) {
        r.letter = 'D';
        r.decimals = 2;
    } else if (unit_factor >= 10.0f) {
        r.letter = zdispfmt->inch_format;
        r.decimals = zdispfmt->inch_decimals;
    } else {
        r.letter = zdispfmt->metric_format;
        r.decimals = zdispfmt->metric_decimals;
    }
    // Positional arguments have no keyword in front, so they branch off before the abbreviation is
    // written.
    if (keyword == KW_NONE) {
        write_positional(c);
        return;
    }
    // The word goes in first, since the writers append their arguments behind whatever is already
    // there.
    echo_keyword_abbrev(&r);
    write_common(c, keyword_style(keyword, c.command));
}
