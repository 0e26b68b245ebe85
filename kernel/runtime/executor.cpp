// I-code executor: decodes one operation per step (fixed lengths from the
// first byte, two-byte tokens behind the prefixes 221..225) and runs it on
// the stacks, variables, option state and structure records until a command
// operation hands over to the dispatcher or the code ends. In-memory code
// runs from the pages 52..64, stored routines straight out of the block cache.

#include "kernel/runtime/executor.h"
#include "kernel/runtime/fast_code.h"

#include <array>
#include <cstring>

#include "kernel/runtime/file_open_hook.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/console.h"
#include "kernel/lang/arith_ops.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/runtime/phrase_dict.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/icode_lengths.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/level_ops.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"

zbuiltin_hooks builtin_hooks{};
zexec_menu_hooks exec_menu_hooks{};
void (*runtime_file_open)(zdoc_tag* doc, const char* name, const zrestorereq& req) = nullptr;

namespace {

constexpr int CMD_DEFINE = 68;
constexpr int CMD_LOGGEOM = 164;
constexpr int CMD_LOGPREF = 166;
constexpr int CMD_SET = 320;
constexpr int CMD_DSET = 86;
constexpr int CMD_LPVAREXE = 176;
constexpr int LPVAR_OPERAND_BASE = 200;   // operands above this name LPVAR results
constexpr int CMD_TRY = 354;
constexpr int CMD_DIRECTORY = 77;
constexpr int CMD_DO = 80;
constexpr int CMD_SEARCH = 315;
constexpr int KEYWORD_POSITIONAL = 290;
constexpr int OP_END = 1;
constexpr int OP_TEXT_COMMAND = 5;
constexpr int LABEL_RECORD_SIZE = 6;
constexpr int SCAN_LIMIT = 1000000;  // instructions error_command_find reads at most

// Position of an in-memory code position: page 51 + block, the block's offset.
bool memory_page_of(int32_t pos, int16_t* page)
{
    int32_t p = ICODE_MEM_FIRST_PAGE - 1 + pos / ICODE_PAGE_SIZE;
    if (pos < ICODE_PAGE_SIZE || p > ICODE_MEM_LAST_PAGE)
        return false;
    *page = static_cast<int16_t>(p);
    return true;
}

uint8_t byte_at(int page, int pos)
{
    return icode_page(page)[pos - 1];
}

int16_t be16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
}

// Values or texts pushed since the last keyword become the positional arguments.
void positional_record()
{
    if (zstate->value_top != zstate->value_mark || zstate->text_top != zstate->text_mark)
        optarg_record(KEYWORD_POSITIONAL);
}

bool interrupted()
{
    if (zstate->interrupt != 0) {
        msgcode_set("ZZSTOP");  // the flag is cleared by the interpreter step
        return true;
    }
    return false;
}

// Local variable or mapped variable: slot for the operations 135..142.
bool variable_slot_of(const zexeccontext& ctx, int op, int32_t routine, uint16_t w, zvarslot* slot)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    int32_t s = 0;
    if (op <= 138) {
        s = zstate->levels[zstate->depth].local_base + w;
    } else {
        int16_t mapped = 0;
        level_map_get(w, &mapped);
        if (mapped == 0) {
            int32_t key = 0;
            if (ctx.file != 0 && routine > 0) {
                icode_entry_read(ctx.file, routine, w, false, &key);
                if (!msgcode_ok())
                    return false;
            }
            var_part_undefined_error(key);
            return false;
        }
        s = static_cast<uint16_t>(mapped);
    }
    if (s < VARSLOT_PAGE_SLOTS || s > VARSLOT_HIGHEST) {
        msgcode_set("UIVNUM");
        return false;
    }
    *slot = static_cast<zvarslot>(s);
    // A slot whose page was never prepared is prepared now (cleared).
    if (var_slot_cell(doc, *slot) == nullptr)
        var_slot_page_ensure(doc, *slot);
    return msgcode_ok();
}

// A logged command: the top text runs as a statement whose command the
// undo journal files (with its view state) before it is dispatched, so that
// the hooks of its handler record into that entry. After SET or DSET the
// executor stops.
void log_command_run(zexeccontext& ctx)
{
    zdoc_tag* doc = current_doc_get();
    if (doc)
        doc->journal.logged_command = zstate->command;
    text_statement_run(STMT_COMMAND, true, &ctx);
    int32_t run = zstate->command;
    if (run == CMD_SET || run == CMD_DSET)
        ctx.stop = 1;
    if (msgcode_ok() && doc)
        undo_record_command(doc);
}

// A command operation: positional arguments, then the command.
void command_op(zexeccontext& ctx, int token, bool in_memory)
{
    positional_record();
    int cmd = command_of_token(token);
    if (!msgcode_ok())
        return;
    if (cmd == CMD_LPVAREXE && in_memory) {
        // Loop-variable runs are not made in the library's run mode.
        msgcode_set("UIDINV");
        return;
    }
    zstate->command = cmd;
    if (cmd == CMD_DEFINE) {
        // A declaration is completed here: its variables are defined and the
        // code runs on, so the dispatcher never sees DEFine. A failure keeps
        // the command for the report.
        definition_end(&ctx);
        if (msgcode_ok())
            zstate->command = CMD_NONE;
        return;
    }
    ctx.stop = 1;
    if (cmd == CMD_LOGGEOM || cmd == CMD_LOGPREF)
        log_command_run(ctx);
}

// Operation classes: every operation number (first byte, or 256..1535 for
// the two-byte tokens) maps to one entry of the dispatch switch below, through
// a table made once at compile time.
enum op_class : uint8_t {
    OPC_INVALID,
    OPC_NOTHING,
    OPC_END,
    OPC_COMMAND,
    OPC_BUILTIN,
    OPC_KEYWORD,
    OPC_CONSTANT,
    OPC_MENU_BEGIN,
    OPC_MENU_END,
    OPC_TEXT_STATEMENT,
    OPC_TEXT_COMMAND,
    OPC_VARIABLE_COPY,
    OPC_BY_TEXT_GET,
    OPC_BY_TEXT_SET,
    OPC_BY_TEXT_RECORD,
    OPC_SYSTEM_CONSTANT,
    OPC_PUSH_BYTE,
    OPC_SLOT_VARIABLE,
    OPC_PUSH_HUNDREDTHS,
    OPC_PUSH_WORD,
    OPC_JUMP,
    OPC_JUMP_IF_ZERO,
    OPC_TRY,
    OPC_JUMP_OUT,
    OPC_PUSH_REAL,
    OPC_AER,
    OPC_TEXT_PUSH,
    OPC_DOCUMENT_NAME,
    OPC_WORD_VARIABLE,
    OPC_NAME_VARIABLE,
    OPC_DOCUMENT_CLEAR,
    OPC_GOTO,
};

constexpr int OP_NUMBERS = 1536;  // 225 * 256 + 255 is the highest two-byte token

constexpr op_class op_class_of(int op)
{
    if (op >= 100 && op <= 128)
        return OPC_COMMAND;
    if (op >= 16 && op <= 52)
        return OPC_BUILTIN;
    if (op >= 60 && op <= 94)
        return OPC_KEYWORD;
    if (op >= 9 && op <= 14)
        return OPC_CONSTANT;
    switch (op) {
    case 0: return OPC_NOTHING;
    case OP_END: return OPC_END;
    case 2: return OPC_MENU_BEGIN;
    case 6: return OPC_MENU_END;
    case 3: case 4: return OPC_TEXT_STATEMENT;
    case OP_TEXT_COMMAND: return OPC_TEXT_COMMAND;
    case 7: case 8: return OPC_VARIABLE_COPY;
    case 56: return OPC_BY_TEXT_GET;
    case 57: case 58: return OPC_BY_TEXT_SET;
    case 59: return OPC_BY_TEXT_RECORD;
    case 130: case 131: return OPC_SYSTEM_CONSTANT;
    case 132: return OPC_PUSH_BYTE;
    case 135: case 136: case 137: case 138:
    case 139: case 140: case 141: case 142: return OPC_SLOT_VARIABLE;
    case 143: return OPC_PUSH_HUNDREDTHS;
    case 144: return OPC_PUSH_WORD;
    case 150: return OPC_JUMP;
    case 151: return OPC_JUMP_IF_ZERO;
    case 152: return OPC_TRY;
    case 153: return OPC_JUMP_OUT;
    case 160: return OPC_PUSH_REAL;
    case 161: return OPC_AER;
    case 168: case 169: case 170: return OPC_TEXT_PUSH;
    case 172: return OPC_DOCUMENT_NAME;
    default: break;
    }
    if (op >= 154 && op <= 159)
        return OPC_WORD_VARIABLE;
    if (op == 171 || (op >= 173 && op <= 179))
        return OPC_NAME_VARIABLE;
    if (op == 256)
        return OPC_DOCUMENT_CLEAR;
    if (op == 257)
        return OPC_GOTO;
    if ((op >= 259 && op <= 499) || (op >= 1300 && op <= 1334))
        return OPC_BUILTIN;
    if ((op >= 500 && op <= 696) || (op >= 1100 && op <= 1158))
        return OPC_KEYWORD;
    if (op >= 700 && op <= 1041)
        return OPC_COMMAND;
    return OPC_INVALID;
}

constexpr std::array<op_class, OP_NUMBERS> op_class_table_make()
{
    std::array<op_class, OP_NUMBERS> t{};
    for (int op = 0; op < OP_NUMBERS; ++op)
        t[static_cast<size_t>(op)] = op_class_of(op);
    return t;
}

constexpr std::array<op_class, OP_NUMBERS> OP_CLASSES = op_class_table_make();

inline bool code_ok()
{
    return code_blank(zstate->msgcode);
}

// A value pushed without a call; a full stack takes the general push, which
// reports it.
inline void push_value(zstate_rec* z, float v)
{
    if (z->value_top < VALUE_STACK_MAX) {
        z->value_stack[static_cast<size_t>(++z->value_top)] = v;
        return;
    }
    valstack_push(v);
}

inline int32_t be32(const uint8_t* p)
{
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

// The real cell of a routine's own variable (operations 135 and 137), or
// null when the general step must take it (no document, a slot out of range
// or on a page not prepared yet).
inline zvarcell* local_real_cell(zstate_rec* z, const uint8_t* at)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return nullptr;
    int32_t s = z->levels[static_cast<size_t>(z->depth)].local_base + static_cast<uint16_t>(be16(at + 1));
    if (s < VARSLOT_PAGE_SLOTS || s > VARSLOT_HIGHEST)
        return nullptr;
    return var_slot_cell(doc, static_cast<zvarslot>(s));
}

// Operations that read or set a variable by its packed name: 155..158 carry
// one key, 175..179 a count byte and the keys.
constexpr int OP_WORD_PUSH = 155;
constexpr int OP_WORD_SET_LAST = 158;
constexpr int OP_NAME_PUSH = 175;
constexpr int OP_NAME_REFERENCE = 178;
constexpr int OP_NAME_SET_LAST = 179;

// The cell of the plain real variable of the current document by its key,
// through the memo of remembered cells.
inline zvarcell* current_real_cell(int32_t key)
{
    zdoc_tag* doc = current_doc_get();
    return doc != nullptr ? var_store_top_real_cell_memo(&doc->vars, key) : nullptr;
}

// The cell of a plain real variable that exists, for the operation at `at`
// (first byte op): a one-key read (155, 156, 175) or set (157, 158, 176, 177,
// 179) of a top-level name of the current document; *push tells which. Null
// for everything the general step must take: another operation, a name of
// more than one part or with a leading dot, a read while a document is named
// for variable access, a text or record, an undefined name. This is the
// choice the variable operations themselves make before their general path.
inline zvarcell* plain_real_cell(const zstate_rec* z, int op, const uint8_t* at, bool* push)
{
    int32_t key = 0;
    if (op <= OP_WORD_SET_LAST) {
        *push = op <= OP_WORD_PUSH + 1;
        key = be32(at + 1);
    } else if (op >= OP_NAME_PUSH && op != OP_NAME_REFERENCE) {
        // One part (4 bytes of keys) and no leading dot (the high bit).
        if (at[1] < 4 || at[1] > 7)
            return nullptr;
        *push = op == OP_NAME_PUSH;
        key = be32(at + 2);
    } else {
        return nullptr;
    }
    if (*push && z->named_document[0] != '\0')
        return nullptr;
    return current_real_cell(key);
}

// Builtin numbers by operation, built at compile time from the token tables
// (which are fixed), so that an operator costs no lookup call.
constexpr std::array<int16_t, OP_NUMBERS> builtin_by_op_make()
{
    std::array<int16_t, OP_NUMBERS> numbers{};
    for (int k = 0; k < OP_NUMBERS; ++k)
        numbers[static_cast<size_t>(k)] = static_cast<int16_t>(
            OP_CLASSES[static_cast<size_t>(k)] == OPC_BUILTIN ? builtin_number_of_token(k) : -1);
    return numbers;
}

constexpr std::array<int16_t, OP_NUMBERS> BUILTIN_BY_OP = builtin_by_op_make();

int builtin_of_op(int op)
{
    return BUILTIN_BY_OP[static_cast<size_t>(op)];
}

// Operations the loop runs in place: they touch only the value stack and
// set no message while their operands and room are there; otherwise the
// general step below takes them and reports.
enum fast_kind : uint8_t {
    FK_NONE,
    FK_PUSH_0,
    FK_PUSH_1,
    FK_PUSH_2,
    FK_PUSH_BYTE,
    FK_PUSH_WORD,
    FK_PUSH_HUNDREDTHS,
    FK_PUSH_REAL,
    FK_ARITH,      // ADD, SUB, MULt
    FK_DIV,
    FK_NEGATE,
    FK_COMPARE,    // EQ to GE
    FK_END,
};

struct fast_entry {
    uint8_t kind;
    int16_t builtin;
};

// The fast kind of every operation, built at compile time.
constexpr std::array<fast_entry, OP_NUMBERS> fast_table_make()
{
    std::array<fast_entry, OP_NUMBERS> t{};
    for (int op = 0; op < OP_NUMBERS; ++op) {
        fast_entry e{FK_NONE, -1};
        switch (OP_CLASSES[static_cast<size_t>(op)]) {
        case OPC_CONSTANT:
            e.kind = op == 9 ? FK_PUSH_0 : op == 10 ? FK_PUSH_1 : op == 11 ? FK_PUSH_2 : FK_NONE;
            break;
        case OPC_END: e.kind = FK_END; break;
        case OPC_PUSH_BYTE: e.kind = FK_PUSH_BYTE; break;
        case OPC_PUSH_WORD: e.kind = FK_PUSH_WORD; break;
        case OPC_PUSH_HUNDREDTHS: e.kind = FK_PUSH_HUNDREDTHS; break;
        case OPC_PUSH_REAL: e.kind = FK_PUSH_REAL; break;
        case OPC_BUILTIN: {
            int b = builtin_number_of_token(op);
            e.builtin = static_cast<int16_t>(b);
            if (b == BUILTIN_ADD || b == BUILTIN_SUB || b == BUILTIN_MUL)
                e.kind = FK_ARITH;
            else if (b == BUILTIN_DIV)
                e.kind = FK_DIV;
            else if (b == BUILTIN_USUB)
                e.kind = FK_NEGATE;
            else if (b >= BUILTIN_EQ && b <= BUILTIN_GE)
                e.kind = FK_COMPARE;
            break;
        }
        default:
            break;
        }
        t[static_cast<size_t>(op)] = e;
    }
    return t;
}

constexpr std::array<fast_entry, OP_NUMBERS> FAST_TABLE = fast_table_make();

const std::array<fast_entry, OP_NUMBERS>& fast_table()
{
    return FAST_TABLE;
}

// Runs the operation in place when it is one of the fast kinds and can run
// without a message, on the stack v whose top is *top; false leaves it to
// the general step.
inline bool fast_step(float* v, int* top_io, const fast_entry& e, const uint8_t* at)
{
    int top = *top_io;
    switch (e.kind) {
    case FK_NONE:
    case FK_END:
        return false;
    case FK_PUSH_0:
        if (top >= VALUE_STACK_MAX)
            return false;
        v[++top] = 0.0f;
        break;
    case FK_PUSH_1:
        if (top >= VALUE_STACK_MAX)
            return false;
        v[++top] = 1.0f;
        break;
    case FK_PUSH_2:
        if (top >= VALUE_STACK_MAX)
            return false;
        v[++top] = 2.0f;
        break;
    case FK_PUSH_BYTE:
        if (top >= VALUE_STACK_MAX)
            return false;
        v[++top] = static_cast<float>(at[1]);
        break;
    case FK_PUSH_WORD:
        if (top >= VALUE_STACK_MAX)
            return false;
        v[++top] = static_cast<float>(static_cast<uint16_t>(be16(at + 1)));
        break;
    case FK_PUSH_HUNDREDTHS:
        if (top >= VALUE_STACK_MAX)
            return false;
        v[++top] = static_cast<float>(be16(at + 1)) / 100.0f;
        break;
    case FK_PUSH_REAL: {
        if (top >= VALUE_STACK_MAX)
            return false;
        uint32_t bits = static_cast<uint32_t>(be32(at + 1));
        float x = 0.0f;
        std::memcpy(&x, &bits, 4);
        v[++top] = x;
        break;
    }
    case FK_ARITH:
        if (top < 2)
            return false;
        v[top - 1] = arith_apply(e.builtin, v[top - 1], v[top]);
        --top;
        break;
    case FK_DIV:
        if (top < 2 || !arith_div_allowed(v[top - 1], v[top]))
            return false;
        v[top - 1] = v[top - 1] / v[top];
        --top;
        break;
    case FK_NEGATE:
        if (top < 1)
            return false;
        v[top] = -v[top];
        break;
    case FK_COMPARE:
        if (top < 2)
            return false;
        v[top - 1] = compare_apply(e.builtin, v[top - 1], v[top]);
        --top;
        break;
    default:
        return false;
    }
    *top_io = top;
    return true;
}

// The in-place operations by their first byte, with their fixed lengths, so
// that the loop below steps through a run of them with one table load an
// operation: the arithmetic and comparison kinds are split by operator, the
// one-key variable reads and sets run when their variable is a plain real,
// and bytes that begin a two-byte operation or no fast one are FB_NONE.
enum fast_byte_kind : uint8_t {
    FB_NONE,
    FB_PUSH_0,
    FB_PUSH_1,
    FB_PUSH_2,
    FB_PUSH_BYTE,
    FB_PUSH_WORD,
    FB_PUSH_HUNDREDTHS,
    FB_PUSH_REAL,
    FB_ADD,
    FB_SUB,
    FB_MUL,
    FB_DIV,
    FB_NEGATE,
    FB_EQ,
    FB_NE,
    FB_LT,
    FB_LE,
    FB_GT,
    FB_GE,
    FB_VAR_PUSH,   // 155, 156: a plain real read by key
    FB_VAR_SET,    // 157, 158: a plain real set by key
    FB_NAME_PUSH,  // 175: a plain real read by a one-part name
    FB_NAME_SET,   // 176, 177, 179: a plain real set by a one-part name
};

struct fast_byte {
    uint8_t kind;
    uint8_t length;
};

// The length of each fixed-length kind. Each step moves on by its own
// constant, not by the length it loaded: the place of the next operation is
// then known without waiting for the loads of this one, and the decoding of
// successive operations overlaps. A byte whose length differs is no fast one.
constexpr uint8_t FAST_KIND_LENGTH[] = {0, 1, 1, 1, 2, 3, 3, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 5};
static_assert(sizeof FAST_KIND_LENGTH == FB_VAR_SET + 1, "a length for every fixed-length kind");
constexpr bool one_byte_kinds()
{
    for (int k = FB_ADD; k <= FB_GE; ++k)
        if (FAST_KIND_LENGTH[k] != 1)
            return false;
    return true;
}
static_assert(one_byte_kinds(), "the operators' steps move on by one byte");

// The value a constant operation at `at` pushes, by its fast kind.
[[gnu::always_inline]] inline float fast_constant(uint8_t kind, const uint8_t* at)
{
    switch (kind) {
    case FB_PUSH_0:
        return 0.0f;
    case FB_PUSH_1:
        return 1.0f;
    case FB_PUSH_2:
        return 2.0f;
    case FB_PUSH_BYTE:
        return static_cast<float>(at[1]);
    case FB_PUSH_WORD:
        return static_cast<float>(static_cast<uint16_t>(be16(at + 1)));
    case FB_PUSH_HUNDREDTHS:
        return static_cast<float>(be16(at + 1)) / 100.0f;
    default: {   // FB_PUSH_REAL
        uint32_t bits = static_cast<uint32_t>(be32(at + 1));
        float x = 0.0f;
        std::memcpy(&x, &bits, 4);
        return x;
    }
    }
}

// The in-place kind and length of every one-byte operation, built at compile
// time from the fast kinds.
constexpr std::array<fast_byte, 256> fast_bytes_make()
{
    std::array<fast_byte, 256> t{};
    const std::array<fast_entry, OP_NUMBERS>& ops = FAST_TABLE;
    for (int b = 0; b < 221; ++b) {
        const fast_entry& e = ops[static_cast<size_t>(b)];
        int n = ICODE_LENGTHS[static_cast<size_t>(b)];
        uint8_t k = FB_NONE;
        switch (e.kind) {
        case FK_PUSH_0: k = FB_PUSH_0; break;
        case FK_PUSH_1: k = FB_PUSH_1; break;
        case FK_PUSH_2: k = FB_PUSH_2; break;
        case FK_PUSH_BYTE: k = FB_PUSH_BYTE; break;
        case FK_PUSH_WORD: k = FB_PUSH_WORD; break;
        case FK_PUSH_HUNDREDTHS: k = FB_PUSH_HUNDREDTHS; break;
        case FK_PUSH_REAL: k = FB_PUSH_REAL; break;
        case FK_ARITH:
            k = e.builtin == BUILTIN_ADD ? FB_ADD : e.builtin == BUILTIN_SUB ? FB_SUB : FB_MUL;
            break;
        case FK_DIV: k = FB_DIV; break;
        case FK_NEGATE: k = FB_NEGATE; break;
        case FK_COMPARE: k = static_cast<uint8_t>(FB_EQ + (e.builtin - BUILTIN_EQ)); break;
        default: break;
        }
        if (b >= OP_WORD_PUSH && b <= OP_WORD_SET_LAST)
            k = b <= OP_WORD_PUSH + 1 ? FB_VAR_PUSH : FB_VAR_SET;
        if (n <= 0 || (k < sizeof FAST_KIND_LENGTH && n != FAST_KIND_LENGTH[k]))
            k = FB_NONE;   // a fast kind has its fixed length
        // The one-part name operations are counted: their steps take the
        // length from the count byte (the table's length stays 0).
        if (b >= OP_NAME_PUSH && b <= OP_NAME_SET_LAST && b != OP_NAME_REFERENCE)
            k = b == OP_NAME_PUSH ? FB_NAME_PUSH : FB_NAME_SET;
        t[static_cast<size_t>(b)] = fast_byte{k, static_cast<uint8_t>(n > 0 ? n : 0)};
    }
    return t;
}

constexpr std::array<fast_byte, 256> FAST_BYTES = fast_bytes_make();

const std::array<fast_byte, 256>& fast_bytes()
{
    return FAST_BYTES;
}

// Runs the in-place operations from offset on, on the stack v whose top is
// *top_io, and gives the offset of the first operation it leaves to the
// general step: one that is not in place, one whose operands, room or
// division are not there, a variable by key that is not a plain real of the
// current document, or the page's end. *last_op is the first byte of
// the last operation it ran. Each operation jumps to the next through the
// table from its own place, which the branch predictor follows far better
// than one shared jump.
int fast_run(const fast_byte* table, const uint8_t* base, int offset, float* v, int* top_io, int* last_op)
{
    static const void* const steps[] = {
        &&step_none, &&step_push_0, &&step_push_1, &&step_push_2, &&step_push_byte, &&step_push_word,
        &&step_push_hundredths, &&step_push_real, &&step_add, &&step_sub, &&step_mul, &&step_div,
        &&step_negate, &&step_eq, &&step_ne, &&step_lt, &&step_le, &&step_gt, &&step_ge,
        &&step_var_push, &&step_var_set, &&step_name_push, &&step_name_set,
    };
    static_assert(sizeof steps / sizeof steps[0] == FB_NAME_SET + 1, "a step for every fast kind");
    int counted = 0;
    zvarcell* cell = nullptr;
    int top = *top_io;
    const uint8_t* at = nullptr;
    const uint8_t* last = nullptr;
    fast_byte fb{};

#define KVD_FAST_NEXT()                                              \
    do {                                                            \
        if (offset >= ICODE_PAGE_SIZE)                              \
            goto done;                                              \
        at = base + offset;                                         \
        fb = table[at[0]];                                          \
        if (offset + fb.length > ICODE_PAGE_SIZE)                   \
            goto done;                                              \
        goto* steps[fb.kind];                                       \
    } while (0)
#define KVD_FAST_PUSH(x, kind)                                       \
    do {                                                            \
        if (top >= VALUE_STACK_MAX)                                 \
            goto done;                                              \
        v[++top] = (x);                                             \
        last = at;                                                  \
        offset += FAST_KIND_LENGTH[kind];                           \
        KVD_FAST_NEXT();                                            \
    } while (0)
#define KVD_FAST_BINARY(expr)                                        \
    do {                                                            \
        if (top < 2)                                                \
            goto done;                                              \
        v[top - 1] = (expr);                                        \
        --top;                                                      \
        last = at;                                                  \
        offset += 1;                                                \
        KVD_FAST_NEXT();                                            \
    } while (0)

    KVD_FAST_NEXT();
step_push_0:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_0, at), FB_PUSH_0);
step_push_1:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_1, at), FB_PUSH_1);
step_push_2:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_2, at), FB_PUSH_2);
step_push_byte:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_BYTE, at), FB_PUSH_BYTE);
step_push_word:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_WORD, at), FB_PUSH_WORD);
step_push_hundredths:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_HUNDREDTHS, at), FB_PUSH_HUNDREDTHS);
step_push_real:
    KVD_FAST_PUSH(fast_constant(FB_PUSH_REAL, at), FB_PUSH_REAL);
step_add:
    KVD_FAST_BINARY(v[top - 1] + v[top]);
step_sub:
    KVD_FAST_BINARY(v[top - 1] - v[top]);
step_mul:
    KVD_FAST_BINARY(v[top - 1] * v[top]);
step_div:
    if (top >= 2 && !arith_div_allowed(v[top - 1], v[top]))
        goto done;
    KVD_FAST_BINARY(v[top - 1] / v[top]);
step_negate:
    if (top < 1)
        goto done;
    v[top] = -v[top];
    last = at;
    offset += 1;
    KVD_FAST_NEXT();
step_eq:
    KVD_FAST_BINARY(compare_apply(301, v[top - 1], v[top]));
step_ne:
    KVD_FAST_BINARY(compare_apply(302, v[top - 1], v[top]));
step_lt:
    KVD_FAST_BINARY(compare_apply(303, v[top - 1], v[top]));
step_le:
    KVD_FAST_BINARY(compare_apply(304, v[top - 1], v[top]));
step_gt:
    KVD_FAST_BINARY(compare_apply(305, v[top - 1], v[top]));
step_ge:
    KVD_FAST_BINARY(compare_apply(306, v[top - 1], v[top]));
step_var_push:
    // A variable the general step must take (see plain_real_cell) ends the
    // run; each step below makes that choice for its own operations.
    if (zstate->named_document[0] != '\0' || (cell = current_real_cell(be32(at + 1))) == nullptr)
        goto done;
    KVD_FAST_PUSH(cell->real, FB_VAR_PUSH);
step_var_set:
    if (trace_sets_on() || (cell = current_real_cell(be32(at + 1))) == nullptr)
        goto done;
    counted = FAST_KIND_LENGTH[FB_VAR_SET];
    goto cell_set;
step_name_push:
    // The count byte follows on the page and the instruction ends on it; a
    // name of one part without a leading dot counts 4..7.
    if (offset + 1 >= ICODE_PAGE_SIZE || at[1] < 4 || at[1] > 7 || offset + at[1] + 2 > ICODE_PAGE_SIZE)
        goto done;
    counted = at[1] + 2;
    if (zstate->named_document[0] != '\0' || (cell = current_real_cell(be32(at + 2))) == nullptr ||
        top >= VALUE_STACK_MAX)
        goto done;
    v[++top] = cell->real;
    last = at;
    offset += counted;
    KVD_FAST_NEXT();
step_name_set:
    if (offset + 1 >= ICODE_PAGE_SIZE || at[1] < 4 || at[1] > 7 || offset + at[1] + 2 > ICODE_PAGE_SIZE)
        goto done;
    counted = at[1] + 2;
    if (trace_sets_on() || (cell = current_real_cell(be32(at + 2))) == nullptr)
        goto done;
cell_set:
    // The value on top (0 on an empty stack) goes into the cell; the
    // operation is COUNTED bytes long.
    cell->raw = 0;
    cell->real = top > 0 ? v[top] : 0.0f;
    if (top > 0)
        --top;
    last = at;
    offset += counted;
    KVD_FAST_NEXT();
step_none:
done:
#undef KVD_FAST_NEXT
#undef KVD_FAST_PUSH
#undef KVD_FAST_BINARY
    *top_io = top;
    if (last != nullptr)
        *last_op = last[0];
    return offset;
}

// Runs one decoded operation; at is its first byte in the page.
void run_operation(zexeccontext& ctx, int op, int32_t routine, bool in_memory, const uint8_t* at)
{
    zstate_rec* z = zstate;
    switch (OP_CLASSES[static_cast<size_t>(op)]) {
    case OPC_COMMAND:
        command_op(ctx, op, in_memory);
        return;
    case OPC_BUILTIN: {
        int b = builtin_of_op(op);
        if (b < 0) {
            msgcode_set("CICODE");
            return;
        }
        builtin_hooks.dispatch(b);
        return;
    }
    case OPC_KEYWORD: {
        int k = keyword_of_token(op);
        if (k < 0) {
            msgcode_set("CICODE");
            return;
        }
        optarg_record(k);
        return;
    }
    case OPC_CONSTANT:
        switch (op) {
        case 9: push_value(z, 0.0f); return;
        case 10: push_value(z, 1.0f); return;
        case 11: push_value(z, 2.0f); return;
        default: constant_push(); return;
        }
    case OPC_NOTHING:
        return;
    case OPC_END:
        ctx.stop = 1;
        return;
    case OPC_MENU_BEGIN:
        exec_menu_hooks.op_begin(&ctx);
        return;
    case OPC_MENU_END:
        exec_menu_hooks.op_end(&ctx);
        return;
    case OPC_TEXT_STATEMENT:
        z->frontend.lpvar_pending = 0;
        text_statement_run(op == 3 ? STMT_TEXT_EXPR : STMT_CONDITION, false, &ctx);
        return;
    case OPC_TEXT_COMMAND:
        text_statement_run(STMT_COMMAND, true, &ctx);
        return;
    case OPC_VARIABLE_COPY:
        variable_copy();
        return;
    case OPC_BY_TEXT_GET:
        variable_by_text_get();
        return;
    case OPC_BY_TEXT_SET:
        variable_by_text_op(op == 58 ? 1 : 0);
        return;
    case OPC_BY_TEXT_RECORD:
        variable_by_text_record();
        return;
    case OPC_SYSTEM_CONSTANT: {
        int b = at[1];
        if (b > LPVAR_OPERAND_BASE) {
            exec_menu_hooks.lpvar_constant_push(b - LPVAR_OPERAND_BASE, op == 131);
            return;
        }
        if (op == 130)
            builtin_hooks.sysvar_number_push(b);
        else
            builtin_hooks.sysvar_text_push(b);
        return;
    }
    case OPC_PUSH_BYTE:
        push_value(z, static_cast<float>(at[1]));
        return;
    case OPC_SLOT_VARIABLE: {
        if (op == 135 || op == 137) {
            // A real of the routine's own: read or set in place.
            zvarcell* cell = local_real_cell(z, at);
            if (cell != nullptr) {
                if (op == 135) {
                    push_value(z, cell->real);
                } else {
                    zvarcell c{};
                    c.real = z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f;
                    *cell = c;
                    if (z->value_top > 0)
                        z->value_top--;
                }
                return;
            }
        }
        zvarslot slot = 0;
        if (!variable_slot_of(ctx, op, routine, static_cast<uint16_t>(be16(at + 1)), &slot))
            return;
        ctx.mode = static_cast<int16_t>((op - 135) % 4);
        ctx.var_index = static_cast<int16_t>(slot);
        variable_slot_op(&ctx);
        return;
    }
    case OPC_PUSH_HUNDREDTHS:
        push_value(z, static_cast<float>(be16(at + 1)) / 100.0f);
        return;
    case OPC_PUSH_WORD:
        push_value(z, static_cast<float>(static_cast<uint16_t>(be16(at + 1))));
        return;
    case OPC_JUMP:
        if (!interrupted()) {
            *ctx.position += be32(at + 1);
            ctx.length = 0;
        }
        return;
    case OPC_JUMP_IF_ZERO: {
        if (interrupted())
            return;
        if (z->value_top < 1) {
            msgcode_set("CICODE");
            return;
        }
        float v = z->value_stack[static_cast<size_t>(z->value_top)];
        z->value_top--;
        if (v == 0.0f) {
            *ctx.position += be32(at + 1);
            ctx.length = 0;
        }
        return;
    }
    case OPC_TRY: {
        if (interrupted())
            return;
        push_act_level(CMD_TRY, &ctx);
        zdoc_tag* doc = current_doc_get();
        if (code_ok() && doc != nullptr)
            doc->flag2 = 0;  // the document's error-trap flag
        return;
    }
    case OPC_JUMP_OUT:
        if (interrupted())
            return;
        jump_relative(&ctx);
        structures_unwind(&ctx);
        return;
    case OPC_PUSH_REAL: {
        uint32_t bits = (static_cast<uint32_t>(at[1]) << 24) | (static_cast<uint32_t>(at[2]) << 16) |
                        (static_cast<uint32_t>(at[3]) << 8) | static_cast<uint32_t>(at[4]);
        float v = 0.0f;
        std::memcpy(&v, &bits, 4);
        push_value(z, v);
        return;
    }
    case OPC_AER:
        push_aer_level(&ctx);
        return;
    case OPC_TEXT_PUSH:
        text_push(&ctx);
        // A text compiled for run-time translation goes through the phrase
        // dictionary while one is named and a program level runs.
        if (z->fetch_kind == 170 && msgcode_ok() && phrase_state.dict_name[0] != '\0' && z->depth >= 1)
            phrase_translate_top_text();
        return;
    case OPC_DOCUMENT_NAME:
        document_name_set(&ctx);
        return;
    case OPC_WORD_VARIABLE:
        variable_word_op(&ctx);
        return;
    case OPC_NAME_VARIABLE:
        variable_name_op(&ctx);
        return;
    case OPC_DOCUMENT_CLEAR:
        z->named_document[0] = '\0';
        return;
    case OPC_GOTO:
        // A compiled GOTo loop polls the stop request like the jumps do, so
        // that a loop made of labels can be stopped too.
        if (interrupted())
            return;
        goto_label_run(&ctx);
        if (code_ok())
            structures_unwind(&ctx);
        return;
    case OPC_INVALID:
        break;
    }
    msgcode_set("CICODE");
}

// A compiled statement's code in the in-memory pages run from *position
// through the in-place steps alone: true when they reach its end operation,
// which ends the run as icode_execute ends it. Otherwise the position, the
// value stack and the last operation stand where the steps left them, and
// icode_execute goes on from there.
bool memory_code_run_in_place(int32_t* position)
{
    int32_t pos = *position;
    int16_t page = 0;
    if (!memory_page_of(pos, &page))
        return false;
    static const fast_byte* table = nullptr;
    if (table == nullptr)
        table = fast_bytes().data();
    zstate_rec* z = zstate;
    const uint8_t* base = icode_page(page);
    int offset = pos % ICODE_PAGE_SIZE;
    int top = z->value_top;
    int last_op = -1;
    int reached = fast_run(table, base, offset, z->value_stack.data(), &top, &last_op);
    z->value_top = static_cast<int16_t>(top);
    *position += reached - offset;
    if (reached < ICODE_PAGE_SIZE && base[reached] == OP_END) {
        *position += 1;
        z->fetch_kind = OP_END;
        return true;
    }
    if (last_op >= 0)
        z->fetch_kind = static_cast<int16_t>(last_op);
    return false;
}

// The decoded steps of a kept statement's code (see fast_code.h).
enum fast_step_kind : uint8_t {
    FS_END,
    FS_PUSH,
    FS_READ,
    FS_SET,
    FS_ADD,
    FS_SUB,
    FS_MUL,
    FS_NEGATE,
    FS_EQ,
    FS_NE,
    FS_LT,
    FS_LE,
    FS_GT,
    FS_GE,
};

// The number of the key among the code's variables, entered when new;
// false past the 256 a step can name.
bool fast_key_number(zfastcode* c, int32_t key, uint8_t* number)
{
    for (size_t i = 0; i < c->keys.size(); ++i) {
        if (c->keys[i] == key) {
            *number = static_cast<uint8_t>(i);
            return true;
        }
    }
    if (c->keys.size() > 255)
        return false;
    *number = static_cast<uint8_t>(c->keys.size());
    c->keys.push_back(key);
    return true;
}

// Finds the cells of the code's variables in the store: false when a
// variable is not a plain real there. Out of line, so that the run's own
// entry stays short.
[[gnu::noinline]] bool fast_code_cells_find(const zfastcode& c, zvarstore* vs)
{
    c.generation = 0;
    c.cells.resize(c.keys.size());
    for (size_t i = 0; i < c.keys.size(); ++i) {
        zvarcell* cell = var_store_top_real_cell_memo(vs, c.keys[i]);
        if (cell == nullptr)
            return false;
        c.cells[i] = cell;
    }
    c.generation = var_index_generation;
    c.store = vs;
    c.root = vs->root;
    return true;
}

// The cells of the code's variables in the current document, found again
// when the variable index has changed since they were found (the rule of
// the memo of cells).
inline bool fast_code_cells(const zfastcode& c)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return false;
    zvarstore* vs = &doc->vars;
    if (c.generation == var_index_generation && c.store == vs && c.root == vs->root)
        return true;
    return fast_code_cells_find(c, vs);
}

}  // namespace

bool fast_code_make(const uint8_t* code, size_t n, int32_t pos, zfastcode* out)
{
    // The in-place steps run the code only on its own page, up to the end.
    int16_t page = 0;
    if (n == 0 || !memory_page_of(pos, &page) || static_cast<size_t>(pos % ICODE_PAGE_SIZE) + n > ICODE_PAGE_SIZE)
        return false;
    const fast_byte* table = fast_bytes().data();
    zfastcode c;
    // The depth the stack has gained before each step, and the bounds it
    // sets on the top at the start.
    int depth = 0;
    int lowest = 0;
    int highest = VALUE_STACK_MAX;
    size_t at = 0;
    for (;;) {
        if (at >= n)
            return false;
        const uint8_t* op = code + at;
        if (op[0] == OP_END) {
            if (at + 1 != n)
                return false;
            c.steps.push_back(zfaststep{});
            break;
        }
        const fast_byte fb = table[op[0]];
        size_t len = fb.length;
        zfaststep s;
        int needs = 0;   // operands the step takes
        int gives = 0;   // values it leaves in their place
        switch (fb.kind) {
        case FB_PUSH_0:
        case FB_PUSH_1:
        case FB_PUSH_2:
        case FB_PUSH_BYTE:
        case FB_PUSH_WORD:
        case FB_PUSH_HUNDREDTHS:
        case FB_PUSH_REAL:
            if (at + len > n)
                return false;
            s.kind = FS_PUSH;
            s.value = fast_constant(fb.kind, op);
            gives = 1;
            break;
        case FB_ADD:
        case FB_SUB:
        case FB_MUL:
        case FB_EQ:
        case FB_NE:
        case FB_LT:
        case FB_LE:
        case FB_GT:
        case FB_GE:
            s.kind = static_cast<uint8_t>(fb.kind >= FB_EQ ? FS_EQ + (fb.kind - FB_EQ) : FS_ADD + (fb.kind - FB_ADD));
            needs = 2;
            gives = 1;
            break;
        case FB_NEGATE:
            s.kind = FS_NEGATE;
            needs = 1;
            gives = 1;
            break;
        case FB_VAR_PUSH:
        case FB_VAR_SET:
        case FB_NAME_PUSH:
        case FB_NAME_SET: {
            int32_t key = 0;
            if (fb.kind == FB_VAR_PUSH || fb.kind == FB_VAR_SET) {
                if (len == 0 || at + len > n)
                    return false;
                key = be32(op + 1);
            } else {
                // A name of one part without a leading dot counts 4..7.
                if (at + 1 >= n || op[1] < 4 || op[1] > 7)
                    return false;
                len = static_cast<size_t>(op[1]) + 2;
                if (at + len > n)
                    return false;
                key = be32(op + 2);
            }
            if (!fast_key_number(&c, key, &s.cell))
                return false;
            if (fb.kind == FB_VAR_PUSH || fb.kind == FB_NAME_PUSH) {
                s.kind = FS_READ;
                c.reads = true;
                gives = 1;
            } else {
                // A set on an empty stack sets 0 and takes nothing: the
                // decoded run asks for the value.
                s.kind = FS_SET;
                needs = 1;
            }
            break;
        }
        default:
            // Division (its operands are checked) and everything the
            // in-place steps leave to the general step.
            return false;
        }
        if (len == 0)
            return false;
        if (needs - depth > lowest)
            lowest = needs - depth;
        depth += gives - needs;
        if (gives > needs && VALUE_STACK_MAX - depth < highest)
            highest = VALUE_STACK_MAX - depth;
        c.steps.push_back(s);
        at += len;
    }
    if (lowest > highest)
        return false;
    c.min_top = static_cast<int16_t>(lowest);
    c.max_top = static_cast<int16_t>(highest);
    c.cells.assign(c.keys.size(), nullptr);
    *out = std::move(c);
    return true;
}

size_t fast_code_bytes(const zfastcode& c)
{
    return c.steps.size() * sizeof(zfaststep) + c.keys.size() * (sizeof(int32_t) + sizeof(zvarcell*));
}

bool fast_code_run(const zfastcode& c)
{
    zstate_rec* z = zstate;
    int top = z->value_top;
    // A traced assignment is echoed by the general step.
    if (top < c.min_top || top > c.max_top || (c.reads && z->named_document[0] != '\0') || trace_sets_on())
        return false;
    if (!c.keys.empty() && !fast_code_cells(c))
        return false;
    float* v = z->value_stack.data();
    zvarcell* const* cells = c.cells.data();
    // Each step jumps to the next from its own place (see fast_run).
    static const void* const steps[] = {
        &&end, &&push, &&read, &&set, &&add, &&sub, &&mul, &&negate, &&eq, &&ne, &&lt, &&le, &&gt, &&ge,
    };
    static_assert(sizeof steps / sizeof steps[0] == FS_GE + 1, "a step for every decoded kind");
    const zfaststep* s = c.steps.data();
#define KVD_STEP_NEXT() goto* steps[(++s)->kind]
#define KVD_STEP_BINARY(expr)  \
    do {                       \
        v[top - 1] = (expr);   \
        --top;                 \
        KVD_STEP_NEXT();       \
    } while (0)
    goto* steps[s->kind];
push:
    v[++top] = s->value;
    KVD_STEP_NEXT();
read:
    v[++top] = cells[s->cell]->real;
    KVD_STEP_NEXT();
set: {
    zvarcell* cell = cells[s->cell];
    cell->raw = 0;
    cell->real = v[top];
    --top;
    KVD_STEP_NEXT();
}
add:
    KVD_STEP_BINARY(v[top - 1] + v[top]);
sub:
    KVD_STEP_BINARY(v[top - 1] - v[top]);
mul:
    KVD_STEP_BINARY(v[top - 1] * v[top]);
negate:
    v[top] = -v[top];
    KVD_STEP_NEXT();
eq:
    KVD_STEP_BINARY(compare_apply(301, v[top - 1], v[top]));
ne:
    KVD_STEP_BINARY(compare_apply(302, v[top - 1], v[top]));
lt:
    KVD_STEP_BINARY(compare_apply(303, v[top - 1], v[top]));
le:
    KVD_STEP_BINARY(compare_apply(304, v[top - 1], v[top]));
gt:
    KVD_STEP_BINARY(compare_apply(305, v[top - 1], v[top]));
ge:
    KVD_STEP_BINARY(compare_apply(306, v[top - 1], v[top]));
end:
#undef KVD_STEP_NEXT
#undef KVD_STEP_BINARY
    z->value_top = static_cast<int16_t>(top);
    return true;
}


int icode_operation_at(int page, int pos)
{
    int b = byte_at(page, pos);
    if (b >= 221 && b <= 225 && pos < ICODE_PAGE_SIZE)
        return (b - 220) * 256 + byte_at(page, pos + 1);
    return b;
}

void icode_execute(uint8_t file, int32_t routine, int32_t* position, int16_t page)
{
    zexeccontext ctx{};
    ctx.file = file;
    ctx.position = position;
    ctx.page = page;
    ctx.stop = 0;
    bool in_memory = file == 0;
    int32_t cached_block = -1;
    int last_op = -1;
    // The bytes of ctx.page; pages stay where they are, only their contents
    // change when the block cache reuses a slot (checked on every step).
    int16_t based_page = -1;
    const uint8_t* base = nullptr;
    bool running = code_ok();
    // The tables are made at the first run; a statement's run then pays two
    // loads for them.
    static const fast_entry* fast_ops = nullptr;
    static const fast_byte* fast_firsts = nullptr;
    if (fast_ops == nullptr) {
        fast_ops = fast_table().data();
        fast_firsts = fast_bytes().data();
    }
    const fast_entry* fast = fast_ops;
    const fast_byte* fast1 = fast_firsts;
    while (running) {
        // Each step below ends when an operation sets a message, so the code
        // is clear here unless the routine's start had to be looked up.
        if (*position == 0 && !in_memory) {
            int32_t second = 0;
            icode_table_lookup(file, routine, 1, position, &second);
            if (!code_ok())
                break;
        }
        int32_t pos = *position;
        int offset = pos % ICODE_PAGE_SIZE;
        if (in_memory) {
            if (!memory_page_of(pos, &ctx.page)) {
                msgcode_set("CICODE");
                break;
            }
        } else {
            int32_t block = pos / ICODE_PAGE_SIZE;
            const zblockslot& held = zstate->blockfiles.slots[ctx.page >= 1 && ctx.page <= BLOCK_CACHE_SLOTS ? ctx.page : 0];
            if (block != cached_block || ctx.page < 1 || ctx.page > BLOCK_CACHE_SLOTS ||
                held.file != file || held.block != block) {
                int slot = 0;
                block_cache_get(file, block, &slot);
                if (!code_ok())
                    break;
                ctx.page = static_cast<int16_t>(slot);
                cached_block = block;
            }
        }
        if (ctx.page != based_page) {
            base = icode_page(ctx.page);
            based_page = ctx.page;
        }
        // Operations that run in place follow each other on this page
        // without the page being looked up again: they change nothing but
        // the value stack and the cells of plain real variables.
        zstate_rec* z = zstate;
        float* stack = z->value_stack.data();
        int top = z->value_top;   // held here while operations run in place
        for (;;) {
            int before = offset;
            if (fast1[base[offset]].kind != FB_NONE)
                offset = fast_run(fast1, base, offset, stack, &top, &last_op);
            if (offset != before) {
                *position += offset - before;
                if (offset >= ICODE_PAGE_SIZE) {
                    z->fetch_kind = static_cast<int16_t>(last_op);
                    z->value_top = static_cast<int16_t>(top);
                    break;
                }
            }
            int ipos = offset + 1;
            const uint8_t* at = base + offset;
            int first = at[0];
            int length = icode_length_of(at, ipos < ICODE_PAGE_SIZE);
            if (length <= 0 || ipos + length - 1 > ICODE_PAGE_SIZE) {
                // No instruction begins here, or it would run past its page.
                z->value_top = static_cast<int16_t>(top);
                msgcode_set("CICODE");
                running = false;
                break;
            }
            int op = first;
            if (first >= 221 && first <= 225)
                op = (first - 220) * 256 + at[1];
            last_op = op;
            // A plain real variable read or set in its cell, without leaving
            // this loop; the general step takes every other case.
            if (first >= OP_WORD_PUSH && first <= OP_NAME_SET_LAST) {
                bool push = false;
                zvarcell* cell = plain_real_cell(z, first, at, &push);
                // A traced set goes to the general step, which echoes it.
                if (cell != nullptr && (push ? top < VALUE_STACK_MAX : !trace_sets_on())) {
                    if (push) {
                        stack[++top] = cell->real;
                    } else {
                        float v = top > 0 ? stack[top] : 0.0f;
                        cell->raw = 0;
                        cell->real = v;
                        if (top > 0)
                            --top;
                    }
                    *position += length;
                    offset += length;
                    if (offset >= ICODE_PAGE_SIZE) {
                        z->fetch_kind = static_cast<int16_t>(op);
                        z->value_top = static_cast<int16_t>(top);
                        break;
                    }
                    continue;
                }
            }
            // A one-byte operation that runs in place was offered to fast_run
            // above, which refuses under the same conditions as fast_step:
            // only two-byte operations are tried here.
            if (first >= 221 && fast_step(stack, &top, fast[static_cast<size_t>(op)], at)) {
                *position += length;
                offset += length;
                if (offset >= ICODE_PAGE_SIZE) {
                    z->fetch_kind = static_cast<int16_t>(op);
                    z->value_top = static_cast<int16_t>(top);
                    break;
                }
                continue;
            }
            z->fetch_kind = static_cast<int16_t>(op);
            z->value_top = static_cast<int16_t>(top);
            if (fast[static_cast<size_t>(op)].kind == FK_END) {
                *position += length;
                running = false;
                break;
            }
            ctx.length = static_cast<int16_t>(length);
            ctx.operand = static_cast<int16_t>(ipos + 1);
            run_operation(ctx, op, routine, in_memory, at);
            if (!code_ok()) {
                running = false;
                break;  // the position stays at the failing instruction
            }
            *position += ctx.length;
            running = ctx.stop == 0;
            break;
        }
    }
    if (!code_ok() && file > 0) {
        const zlevel& lv = zstate->levels[zstate->depth];
        if (lv.file_code == file && last_op != OP_TEXT_COMMAND && routine > 0)
            error_command_find(position);
    }
}

void error_command_find(int32_t* position)
{
    zstate_rec* z = zstate;
    zmsgcode kept = z->msgcode;
    int32_t kept_command = z->command;
    z->command = CMD_NONE;
    msgcode_clear();
    uint8_t file = z->levels[z->depth].file_code;
    int32_t pos = *position;
    for (int n = 0; n < SCAN_LIMIT; ++n) {
        int32_t block = pos / ICODE_PAGE_SIZE;
        int slot = 0;
        block_cache_get(file, block, &slot);
        if (!msgcode_ok())
            break;
        int ipos = pos % ICODE_PAGE_SIZE + 1;
        int length = icode_record_length(false, slot, ipos);
        if (length <= 0 || ipos + length - 1 > ICODE_PAGE_SIZE)
            break;
        int op = icode_operation_at(slot, ipos);
        if (op == OP_END || op == 137 || op == 138 || op == 141 || op == 142 || op == 157 ||
            op == 158 || (op >= 150 && op <= 153)) {
            z->command = CMD_NONE;
            break;
        }
        if (op == OP_TEXT_COMMAND) {
            z->command = kept_command;
            break;
        }
        if ((op >= 100 && op <= 128) || (op >= 700 && op <= 1041)) {
            int cmd = command_of_token(op);
            z->command = msgcode_ok() ? cmd : CMD_NONE;
            break;
        }
        pos += length;
    }
    z->msgcode = kept;
}

void label_position(int16_t label, uint8_t file, int32_t routine, int32_t* position)
{
    *position = 0;
    if (file == 0 || routine <= 0)
        return;  // in-memory code has no label table
    int32_t first = 0;
    int32_t last = 0;
    icode_table_lookup(file, routine, 2, &first, &last);
    if (msgcode_is("ATABLE")) {
        msgcode_clear();  // a routine without labels
        return;
    }
    if (!msgcode_ok() || last <= first)
        return;
    icode_read_seek(file, first, LABEL_RECORD_SIZE);
    const zicodereader& r = zstate->reader;
    for (int n = 0; n < SCAN_LIMIT; ++n) {
        icode_record_next();
        if (!msgcode_ok())
            return;
        if (r.first_short == label) {
            *position = r.first_long;
            return;
        }
        if (r.pos >= last)
            return;
    }
}

namespace {

// Copies the value of one variable into another of the same kind; a record
// gets a deep copy of the source's members.
void copy_value(zdoc_tag* from, const zvarname* source, zdoc_tag* to, const zvarname* target, bool define)
{
    if (source->kind != target->kind) {
        msgcode_set("UIVTYP");
        return;
    }
    zvarlookup src;
    var_lookup_place(from, source, false, &src);
    if (!msgcode_ok())
        return;
    if (src.slot == 0) {
        var_undefined_error_last(source);
        return;
    }
    zvarcell value = var_slot_get(from, src.slot);
    if (source->kind == VARKIND_REAL) {
        var_set_real_packed(to, target, define, value.real);
    } else if (source->kind == VARKIND_STRING) {
        char text[TEXT_AREA_LEN + 1];
        int len = 0;
        var_slot_get_string(from, src.slot, text, &len);
        var_set_string_packed(to, target, define, text, len);
    } else {
        zvarlookup dst;
        var_lookup_place(to, target, define, &dst);
        if (msgcode_ok() && dst.slot == 0 && define) {
            var_define_packed(to, target);
            if (msgcode_ok())
                var_lookup_place(to, target, false, &dst);
        }
        if (!msgcode_ok())
            return;
        if (dst.slot == 0) {
            var_undefined_error_last(target);
            return;
        }
        if (dst.slot == src.slot && from == to)
            return;
        zvarindex* copy = from == to ? varindex_copy(from, value.index, to, false)
                                     : varindex_copy_to_doc(from, to, value.index);
        if (!msgcode_ok())
            return;
        zvarcell* cell = var_slot_cell(to, dst.slot);
        if (cell == nullptr) {
            varindex_free(to, false, &copy);
            return;
        }
        varindex_free(to, false, &cell->index);
        cell->index = copy;
    }
}

// A workspace file whose variables a statement reads without the file being
// open as a document: it is restored into a document of its own (either
// format), which the caller frees. The statement being run keeps its command
// text, tokens and options. Null with the reader's code when the file cannot
// be read; *old_format tells that the older page-store reader restored it.
zdoc_tag* workspace_doc_read(const char* name, uint8_t* old_format)
{
    zstate_rec* z = zstate;
    zstmt_reading reading;
    stmt_reading_keep(&reading);
    const auto options = z->zoptset;
    zdoc_tag* cur = current_doc_get();
    zview_tag* view = current_view_get();
    zdoc_tag* doc = doc_new();
    char message[RESTORE_MESSAGE_LEN] = {0};
    int status = 0;
    *old_format = 0;
    zrestorereq req;
    req.search = true;
    req.old_format = old_format;
    req.message = message;
    req.status = &status;
    runtime_file_open(doc, name, req);
    current_doc_set(cur);
    current_view_set(view);
    stmt_reading_put_back(reading);
    z->zoptset = options;
    if (!msgcode_ok()) {
        doc_free(doc);
        return nullptr;
    }
    return doc;
}

}  // namespace

void variable_copy()
{
    zstate_rec* z = zstate;
    int count = z->stmt_name_count;
    if (count < 2 || count > STMT_NAMES_MAX) {
        msgcode_set("CICODE");
        z->stmt_name_count = 0;
        return;
    }
    const zvarname source = z->stmt_names[static_cast<size_t>(count - 1)];
    const zvarname target = z->stmt_names[static_cast<size_t>(count)];
    bool define = z->fetch_kind == 8;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
    } else if (z->named_document[0] == '\0') {
        copy_value(doc, &source, doc, &target, define);
    } else {
        zdoc_tag* named = doc_find_by_name(doc, z->named_document.data());
        if (named != nullptr) {
            copy_value(named, &source, doc, &target, define);
        } else {
            uint8_t old_format = 0;
            zdoc_tag* file = workspace_doc_read(z->named_document.data(), &old_format);
            if (file != nullptr && old_format) {
                // Variables are copied only from workspaces of the current format.
                msgcode_set("UIVUND");
            } else if (file != nullptr) {
                copy_value(file, &source, doc, &target, define);
            }
            if (file != nullptr)
                doc_free(file);
        }
    }
    z->stmt_name_count = 0;
}

void external_variable_read(const zvarname* name)
{
    if (!msgcode_ok())
        return;
    zdoc_tag* doc = current_doc_get();
    zdoc_tag* named = doc != nullptr ? doc_find_by_name(doc, zstate->named_document.data()) : nullptr;
    zdoc_tag* file = nullptr;
    if (named == nullptr) {
        uint8_t old_format = 0;
        file = workspace_doc_read(zstate->named_document.data(), &old_format);
        if (file == nullptr)
            return;
        named = file;
    }
    if (name->kind == VARKIND_STRING) {
        char text[TEXT_AREA_LEN + 1];
        int len = 0;
        var_get_string_packed(named, name, text, &len);
        if (msgcode_ok())
            textstack_push(text, len);
    } else {
        float v = 0.0f;
        var_get_real_packed(named, name, &v);
        if (msgcode_ok())
            valstack_push(v);
    }
    if (file != nullptr)
        doc_free(file);
}

bool statement_brackets(uint8_t dispatch, int32_t command)
{
    // The bracket substitution of DO, DIRectory and SEArch is kept only for
    // the first statement of a page.
    if ((command == CMD_DO || command == CMD_DIRECTORY || command == CMD_SEARCH) && zstate->writer.fill != 0)
        return false;
    return dispatch != 0;
}

namespace {

// command_compile_run for everything but fitting kept code of a held run.
[[gnu::noinline]] void statement_compile_run(int32_t kind, bool brackets, uint8_t* done)
{
    zstate_rec* z = zstate;
    *done = 0;
    zicodewriter& w = z->writer;
    const zicodewriter kept = w;
    // A statement of a held command file may have been compiled before.
    const zfastcode* fast = nullptr;
    if (!stmt_cache_replay(kind, brackets, &fast)) {
        held_run_end();
        bool bracketed = false;
        bool whole = true;
        stmt_compile(kind, brackets, &bracketed, &whole);
        if (msgcode_ok()) {
            icode_buf_reserve(1);
            if (msgcode_ok())
                icode_page(w.page)[w.start] = OP_END;
        }
        if (msgcode_ok())
            stmt_cache_keep(kept, bracketed);
        else
            stmt_cache_drop();
    }
    compiled_statement_run(kept, done, fast);
    // Kept code that leaves the writer on another file or block moves what
    // a held run's kept code was found to fit: the run ends.
    if (w.file != kept.file || w.block != kept.block)
        held_run_end();
}

}  // namespace

void command_compile_run(int32_t kind, uint8_t dispatch, uint8_t* done)
{
    // A statement built by a substitution and run from its text has not been
    // classified yet: its own command word decides, not the command of the
    // statement that built it (else DO [FILE1] would build and run itself
    // again and again).
    int32_t command = zstate->command;
    if (kind == STMT_COMMAND && zstate->writer.fill != 0)
        command = command_word_peek();
    bool brackets = statement_brackets(dispatch, command);
    if (held_run_active && msgcode_ok()) {
        // A statement of a held run whose kept code fits goes back at once.
        const zfittingrun run = stmt_cache_replay_held(kind, brackets);
        if (run.after != nullptr) {
            fitting_statement_run(run, done);
            return;
        }
    }
    statement_compile_run(kind, brackets, done);
}

namespace {

// A statement's run from pos, where the in-place steps stopped (in_place:
// at its end operation): the executor takes what they left, *done tells
// whether a command is left, and the writer goes back to `kept` for the next
// statement, compiled over the same pages.
void statement_run_rest(const zicodewriter& kept, int32_t pos, bool in_place, uint8_t* done)
{
    zstate_rec* z = zstate;
    zicodewriter& w = z->writer;
    if (!in_place) {
        held_run_end();
        int16_t page = kept.fill >= ICODE_PAGE_SIZE ? static_cast<int16_t>(kept.page + 1) : kept.page;
        icode_execute(0, 0, &pos, page);
    }
    if (msgcode_ok()) {
        if (pos >= w.pos && z->fetch_kind == OP_END)
            z->fetch_kind = 0;  // ran to its end: no command is left
        else
            *done = 1;
    }
}

void writer_put_back(const zicodewriter& kept)
{
    zicodewriter& w = zstate->writer;
    w.fill = kept.fill;
    w.pos = kept.pos;
    w.page = kept.page;
    w.start = kept.start;
    w.start_pos = kept.start_pos;
}

}  // namespace

namespace {

// fitting_statement_run past the decoded steps: the code's bytes run through
// the in-place steps and, where they stop, the executor.
[[gnu::noinline]] void fitting_bytes_run(const zicodewriter& after, uint8_t* done)
{
    zstate_rec* z = zstate;
    zicodewriter& w = z->writer;
    int32_t pos = w.pos;
    bool in_place = memory_code_run_in_place(&pos);
    if (in_place && pos >= after.pos) {
        // Ran to its end: no command is left, and the writer is where the
        // general run would put it back.
        z->fetch_kind = 0;
        return;
    }
    // The rest runs as compiled_statement_run runs it, with the writer past
    // the code as the general replay leaves it.
    const zicodewriter kept = w;
    w = after;
    statement_run_rest(kept, pos, in_place, done);
    writer_put_back(kept);
}

}  // namespace

void fitting_statement_run(const zfittingrun& run, uint8_t* done)
{
    *done = 0;
    if (run.fast != nullptr && fast_code_run(*run.fast)) {
        // Ran to its end as the in-place steps run it.
        zstate->fetch_kind = 0;
        return;
    }
    fitting_bytes_run(*run.after, done);
}

void compiled_statement_run(const zicodewriter& kept, uint8_t* done, const zfastcode* fast)
{
    zstate_rec* z = zstate;
    *done = 0;
    if (msgcode_ok() && z->frontend.lpvar_pending > 0) {
        // Loop-variable items are not run in the library's run mode.
        msgcode_set("UIDINV");
    }
    if (msgcode_ok() && fast != nullptr && fast_code_run(*fast)) {
        // Kept code put back ran to its end through its decoded steps.
        z->fetch_kind = 0;
    } else if (msgcode_ok()) {
        // Most statements run through the in-place steps to their end; the
        // executor takes the first operation they leave.
        int32_t pos = kept.pos;
        bool in_place = memory_code_run_in_place(&pos);
        statement_run_rest(kept, pos, in_place, done);
    }
    writer_put_back(kept);
}

namespace {

constexpr int EXPR_BUFFER = 4096;

// Compiles the text as an expression of the kind into buf; the command text
// is kept as it was. Gives the code's length, 0 after a failure.
int expr_compile_private(const char* text, int32_t kind, uint8_t* buf)
{
    std::array<char, CMDTEXT_LEN + 1> saved = zstate->cmdtext;
    int16_t saved_len = zstate->cmdlen;
    int n = 0;
    size_t len = std::strlen(text);
    if (len > static_cast<size_t>(TEXT_AREA_LEN))
        msgcode_set("UITBUF");
    else
        expr_compile_text(text, static_cast<int>(len), buf, EXPR_BUFFER, &n, kind);
    zstate->cmdtext = saved;
    zstate->cmdlen = saved_len;
    return msgcode_ok() ? n : 0;
}

// The code of the last expression entry that failed, for the API's caller.
zmsgcode expr_failure = {' ', ' ', ' ', ' ', ' ', ' '};

// The failure path of the expression entries: the context is given up and
// the text is left in the source line for the caller's error display. The
// code is kept (expr_eval_failure_get) before it is cleared, so that a host
// can say why ("UIDIVZ") as it does for a failed command.
int32_t expr_eval_failed(const char* text)
{
    current_doc_set(nullptr);
    current_view_set(nullptr);
    expr_failure = zstate->msgcode;
    msgcode_clear();
    size_t len = strnlen(text, CMDTEXT_LEN);
    std::memcpy(zstate->source_line.data() + 1, text, len);
    zstate->source_len = static_cast<int16_t>(len);
    return 0;
}

}  // namespace

void expr_eval_failure_get(char* code6)
{
    std::memcpy(code6, expr_failure.data(), expr_failure.size());
}

int32_t expr_eval_real_doc(zdoc_tag* doc, zview_tag* view, const char* text, float* value)
{
    current_doc_set(doc);
    current_view_set(view);
    msgcode_clear();
    tokens_reset();
    std::array<uint8_t, EXPR_BUFFER> buf{};
    int n = expr_compile_private(text != nullptr ? text : "", STMT_REAL_EXPR, buf.data());
    float v = 0.0f;
    if (msgcode_ok())
        v = exec_menu_hooks.eval_real(buf.data(), n);
    if (!msgcode_ok())
        return expr_eval_failed(text != nullptr ? text : "");
    *value = v;
    return 1;
}

int32_t expr_eval_text_doc(zdoc_tag* doc, zview_tag* view, const char* text, char* result)
{
    result[0] = '\0';
    if (text == nullptr || text[0] == '\0')
        return 1;
    current_doc_set(doc);
    current_view_set(view);
    msgcode_clear();
    tokens_reset();
    std::array<uint8_t, EXPR_BUFFER> buf{};
    int n = expr_compile_private(text, STMT_TEXT_EXPR, buf.data());
    if (msgcode_ok())
        exec_menu_hooks.eval_text(buf.data(), n, result, TEXT_AREA_LEN + 1);
    if (!msgcode_ok()) {
        result[0] = '\0';
        return expr_eval_failed(text);
    }
    current_doc_set(nullptr);
    current_view_set(nullptr);
    return 1;
}
