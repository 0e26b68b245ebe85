// Operations of the I-code executor on the value and text stacks, variables
// named by slot or by text, the statement's variable names, compiled jumps and
// GOTo, and the structure records that compiled IF and TRY blocks open.

#include "kernel/runtime/level_ops.h"

#include <array>
#include <cmath>
#include <cstring>

#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/fetch.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/core/roman8.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/executor.h"

namespace {

// The entry points run one I-code operation at a time, taking arguments from operand bytes in the
// current page or from the tops of the value and text stacks. Failures go into the shared message
// code, not a return value, so follow-up steps test msgcode_ok first. Names arriving as text pass
// through cmdtext and overwrite it; names arriving as packed keys try plain_real_op first, unless
// they are only recorded, and then go to name_operation.
constexpr int32_t CMD_MTITLE_NUMBER = 221;
constexpr int32_t CMD_TRY_NUMBER = 354;
constexpr int32_t CMD_DEFINE_NUMBER = 68;
constexpr int32_t STMT_KIND_COMMAND = 294;
constexpr int32_t FETCH_COMMAND_LEFT = 5;

// ctx->operand counts from 1 within the page, so operand 1 is the page's first byte.
const uint8_t* operand_bytes(const zexeccontext* ctx)
{
    return icode_page(ctx->page) + (ctx->operand - 1);
}

// The four bytes stand most significant first whatever the host's byte order: 00 00 01 02 is 258
// and FF FF FF FC is -4. The shifts are done unsigned so that a high first byte does not overflow
// a signed integer.
int32_t operand_i32(const zexeccontext* ctx)
{
    const uint8_t* p = operand_bytes(ctx);
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

// Copies the top text into cmdtext from position 1 and pops it; "UITBUF" for
// 4,096 bytes or more (nothing copied, the text stays).
bool top_text_to_cmdtext()
{
    zstate_rec* z = zstate;
    int len = 0;
    const char* t = textstack_get(z->text_top, &len);
    // The longest accepted text has CMDTEXT_LEN - 2 bytes, which puts its terminator at index
    // CMDTEXT_LEN - 1.
    if (len >= CMDTEXT_LEN - 1) {
        msgcode_set("UITBUF");
        return false;
    }
    std::memmove(z->cmdtext.data() + 1, t, static_cast<size_t>(len));
    z->cmdtext[static_cast<size_t>(len) + 1] = '\0';
    z->cmdlen = static_cast<int16_t>(len);
    textstack_pop();
    return true;
}

// Text starts at index 1, so the last character is at index cmdlen: for "A$" that is index 2. An
// empty name counts as a real.
bool cmdtext_names_text_variable()
{
    zstate_rec* z = zstate;
    return z->cmdlen > 0 && z->cmdtext[static_cast<size_t>(z->cmdlen)] == '$';
}

}  // namespace

void variable_slot_op(zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    zvarslot slot = static_cast<zvarslot>(ctx->var_index);
    switch (ctx->mode) {
    case 0:
        valstack_push(var_slot_get(doc, slot).real);
        break;
    case 1: {
        std::array<char, TEXT_AREA_LEN + 1> buf;
        int len = 0;
        var_slot_get_string(doc, slot, buf.data(), &len);
        textstack_push(buf.data(), len);
        break;
    }
    case 2: {
        zvarcell cell{};
        // An empty value stack supplies 0 instead of an error, and the pop below is then skipped
        // so that value_top cannot go negative.
        cell.real = z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f;
        var_slot_set(doc, slot, cell);
        if (z->value_top > 0)
            z->value_top--;
        break;
    }
    case 3: {
        int len = 0;
        const char* t = textstack_get(z->text_top, &len);
        if (len > TEXT_STACK_USABLE) {
            msgcode_set("UITBUF");
            return;
        }
        // t points into the text stack's own area, so the text is popped only after the variable
        // has been set from it.
        var_slot_set_string(doc, slot, t, len);
        textstack_pop();
        break;
    }
    default:
        msgcode_set("CICODE");
        break;
    }
}

void text_push(zexeccontext* ctx)
{
    const uint8_t* p = operand_bytes(ctx);
    // The operand is one length byte followed by the text, which limits a single operand to 255
    // bytes.
    int len = p[0];
    const char* text = reinterpret_cast<const char*>(p + 1);
    // Texts of code in the older I-code formats are in HP Roman-8.
    char converted[256];
    if (ctx->file != 0 && zstate->blockfiles.files[ctx->file].old_text) {
        charset_roman8_to_ansi(text, len, converted);
        text = converted;
    }
    // Kind 168 continues the top text instead of starting a new one, so a text longer than 255
    // bytes can be built from several operands.
    if (zstate->fetch_kind == 168)
        textstack_append(text, len);
    else
        textstack_push(text, len);
}

void constant_push()
{
    zstate_rec* z = zstate;
    switch (z->fetch_kind) {
    case 9: valstack_push(0.0f); break;
    case 10: valstack_push(1.0f); break;
    case 11: valstack_push(2.0f); break;
    case 12: valstack_push(1e11f); break;
    // Duplicates the top value: a stack of 5 becomes 5, 5. On an empty stack it pushes 0.
    case 13: valstack_push(z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f); break;
    // Pushes a text of length 0 that still counts as an entry, so a following append extends it
    // and not the text beneath.
    case 14: textstack_push("", 0); break;
    default: msgcode_set("CICODE"); break;
    }
}

void variable_by_text_op(uint8_t define)
{
    zstate_rec* z = zstate;
    // The name lies above its value on the text stack. With "abc" below "B$", this call moves "B$"
    // to cmdtext and leaves "abc" on top to be assigned.
    if (!top_text_to_cmdtext())
        return;
    zdoc_tag* doc = current_doc_get();
    int name_len = z->cmdlen;
    if (cmdtext_names_text_variable()) {
        int len = 0;
        const char* t = textstack_get(z->text_top, &len);
        // The value is copied out before the pop, because its bytes in the text area are free for
        // reuse afterwards.
        std::array<char, TEXT_AREA_LEN> value;
        std::memcpy(value.data(), t, static_cast<size_t>(len));
        textstack_pop();
        // The name is passed as a position and length in cmdtext, so the command text must not
        // change between the copy above and this call.
        var_set_string_at(doc, 1, name_len, define != 0, value.data(), len);
    } else {
        float v = z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f;
        if (z->value_top > 0)
            z->value_top--;
        var_set_real_at(doc, 1, name_len, define != 0, v);
    }
    if (msgcode_ok() && trace_sets_on()) {
        // The name still stands at the start of the command text.
        zvarname name{};
        varname_parse(1, name_len, &name);
        if (msgcode_ok())
            trace_assignment(&name, 0);
        // Drops an error from parsing the name for the trace, so that tracing cannot turn a
        // completed assignment into a failed one.
        msgcode_clear();
    }
}

void variable_by_text_get()
{
    zstate_rec* z = zstate;
    if (!top_text_to_cmdtext())
        return;
    zdoc_tag* doc = current_doc_get();
    if (cmdtext_names_text_variable()) {
        std::array<char, TEXT_AREA_LEN + 1> value;
        int len = 0;
        var_get_string_at(doc, 1, z->cmdlen, value.data(), &len);
        // On a failed read nothing is pushed, though the name has already been popped.
        if (msgcode_ok())
            textstack_push(value.data(), len);
    } else {
        float v = 0.0f;
        var_get_real_at(doc, 1, z->cmdlen, &v);
        if (msgcode_ok())
            valstack_push(v);
    }
}

void variable_by_text_record()
{
    zstate_rec* z = zstate;
    if (!top_text_to_cmdtext())
        return;
    zvarname name{};
    varname_parse(1, z->cmdlen, &name);
    if (!msgcode_ok())
        return;
    // Names are stored from index 1 to STMT_NAMES_MAX and wait there until definition_end defines
    // them and empties the list.
    if (z->stmt_name_count >= STMT_NAMES_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    z->stmt_name_count++;
    z->stmt_names[static_cast<size_t>(z->stmt_name_count)] = name;
}

void document_name_set(zexeccontext* ctx)
{
    const uint8_t* p = operand_bytes(ctx);
    size_t len = p[0];
    // A longer name is cut without a message, leaving room for the terminator. Length 0 stores an
    // empty name, which makes name_operation read from the current document again.
    if (len >= FILE_NAME_LEN)
        len = FILE_NAME_LEN - 1;
    std::memcpy(zstate->named_document.data(), p + 1, len);
    zstate->named_document[len] = '\0';
}

void text_statement_run(int32_t kind, bool reset, zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    z->cmdlen = 0;
    if (!top_text_to_cmdtext()) {
        ctx->stop = 1;
        return;
    }
    // An empty text succeeds without running anything, and fetch_kind and command stay as they
    // were.
    if (z->cmdlen == 0) {
        ctx->stop = 0;
        return;
    }
    macro_expand();
    if (reset)
        tokens_reset();
    // Stays 0 when macro expansion has failed and nothing is compiled; the message code then sets
    // ctx->stop at the end.
    uint8_t stop = 0;
    if (msgcode_ok())
        command_compile_run(kind, 1, &stop);
    ctx->stop = stop;
    // fetch_kind is read again after the run, because the statement may have changed it. Kind 1 is
    // consumed here: it becomes 0, the command is cleared and the stop is withdrawn.
    if (z->fetch_kind == 1) {
        z->fetch_kind = 0;
        z->command = CMD_NONE;
        ctx->stop = 0;
    } else {
        z->fetch_kind = FETCH_COMMAND_LEFT;
    }
    // An error stops whatever the kind. Without one, only STMT_KIND_COMMAND keeps the stop from
    // above: a run that returns 1 leaves ctx->stop at 1, or 0 if fetch_kind was 1. Other kinds end
    // with 0.
    if (!msgcode_ok())
        ctx->stop = 1;
    else if (kind != STMT_KIND_COMMAND)
        ctx->stop = 0;
}

// The offset is signed and counts from the current value of *ctx->position: from 500, an operand
// of -100 leads to 400.
void jump_relative(zexeccontext* ctx)
{
    *ctx->position += operand_i32(ctx);
    ctx->length = 0;
}

void goto_label_run(zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    float v = z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f;
    if (z->value_top > 0)
        z->value_top--;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well. The value has already been popped, so a refused label is still consumed.
    if (!(v > -1.0f && v < 32768.0f)) {
        msgcode_set("UIDVAL");
        return;
    }
    // Rounds to the nearest whole number with halves upwards: 12.4 gives label 12 and 12.5 gives
    // 13.
    int16_t label = static_cast<int16_t>(std::floor(v + 0.5f));
    const zlevel& lv = z->levels[static_cast<size_t>(z->depth)];
    int32_t pos = 0;
    label_position(label, ctx->file, lv.routine, &pos);
    if (!msgcode_ok())
        return;
    // 0 is the starting value of pos and stands for a label that was not found; the position is
    // left unchanged then.
    if (pos == 0) {
        msgcode_set("ULBMIS");
        return;
    }
    *ctx->position = pos;
    ctx->length = 0;
}

void push_act_level(int32_t command, zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    if (z->act_depth >= ACT_DEPTH_MAX) {
        msgcode_set("ACTLEV");
        return;
    }
    int32_t start = *ctx->position;
    // Most commands carry the size of their block as operand: start 200 and size 60 give code_end
    // 260. For command 221 no operand is read, and the size is chosen so that code_end comes out
    // as CODE_END_ALL.
    int32_t size = command == CMD_MTITLE_NUMBER ? CODE_END_ALL - start : operand_i32(ctx);
    z->act_depth++;
    act_record& r = z->act_stack[static_cast<size_t>(z->act_depth)];
    r = act_record{};
    r.command = command;
    r.line = 0;
    r.code_start = start;
    r.code_end = start + size;
    // The depth of the aer_codes stack is saved so that structures_unwind can drop the codes
    // pushed inside this block.
    r.aer_depth = z->aer_depth;
    r.label_count = z->label_count;
    zdoc_tag* doc = current_doc_get();
    r.trap_flag = doc ? doc->flag2 : 0;
    r.skip_state = 0;
}

void structures_unwind(zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    int32_t pos = *ctx->position;
    const zlevel& lv = z->levels[static_cast<size_t>(z->depth)];
    for (;;) {
        int d = z->act_depth;
        // Structures opened before the current level belong to its caller, so unwinding stops at
        // this depth.
        int b = lv.saved_act_depth;
        if (d < b) {
            console_write_line("Internal error CTRLEV");
            return;
        }
        if (d == b || d < 1)
            return;
        const act_record& r = z->act_stack[static_cast<size_t>(d)];
        // Both ends are exclusive. For a block from 200 to 260, positions 201 to 259 keep it open,
        // while a jump to 200 or 260 closes it. The first record that holds the position ends the
        // loop, and the ones outside it are left alone.
        if (r.code_start < pos && pos < r.code_end)
            return;
        z->aer_depth = r.aer_depth;
        // A form left by the jump closes its form level.
        exec_menu_hooks.entry_unwound(&r);
        // A TRY block puts back the document's flag as it was when the block opened, reduced to 0
        // or 1.
        if (r.command == CMD_TRY_NUMBER) {
            zdoc_tag* doc = current_doc_get();
            if (doc)
                doc->flag2 = r.trap_flag > 0 ? 1 : 0;
        }
        // Lowered last, so that the hook and the flag restore above work while the record is still
        // the top one.
        z->act_depth--;
    }
}

void push_aer_level(zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    if (z->aer_depth >= AER_CODES_MAX) {
        msgcode_set("AERLEV");
        return;
    }
    z->aer_depth++;
    // The code is copied as exactly MSGCODE_LEN bytes without a terminator, into slots numbered
    // from 1.
    std::memcpy(z->aer_codes[static_cast<size_t>(z->aer_depth)].data(), operand_bytes(ctx), MSGCODE_LEN);
}

void definition_end(zexeccontext* ctx)
{
    zstate_rec* z = zstate;
    (void)ctx;
    // A text file's line has been traced by the fetch already; only compiled
    // code echoes its declarations here.
    uint8_t unit = z->levels[static_cast<size_t>(z->depth)].file_code;
    if (z->trace.command_trace && z->depth > 0 && unit != 0 &&
        z->blockfiles.files[unit].open_state != FOPEN_TEXT && z->trace_set.test(CMD_DEFINE_NUMBER)) {
        console_write_text("DEFINE ");
        console_write_bytes(z->cmdtext.data() + 1, z->cmdlen);
        console_end_line();
    }
    zdoc_tag* doc = current_doc_get();
    // Stops at the first name that fails; names before it stay defined, and the list is emptied in
    // either case.
    for (int i = 1; i <= z->stmt_name_count && msgcode_ok(); i++)
        var_define_packed(doc, &z->stmt_names[static_cast<size_t>(i)]);
    z->stmt_name_count = 0;
    // Checked only when there is no error yet, so that an earlier message code is not overwritten.
    if (msgcode_ok() && z->frontend.pending_params >= 1)
        msgcode_set("UIPUND");
}

namespace {

enum name_action { NAME_PUSH, NAME_SET, NAME_DEFINE_SET, NAME_APPEND };

// Reads, sets or records the named variable; the kind of its last part says
// whether it is a real or a text.
void name_operation(const zvarname& name, name_action action, bool define)
{
    zstate_rec* z = zstate;
    // Recording comes before the document lookup because it only stores the name and needs no open
    // document.
    if (action == NAME_APPEND) {
        if (z->stmt_name_count >= STMT_NAMES_MAX) {
            msgcode_set("UILSPA");
            return;
        }
        z->stmt_name_count++;
        z->stmt_names[static_cast<size_t>(z->stmt_name_count)] = name;
        return;
    }
    bool text = name.kind == VARKIND_STRING;
    // The named document serves reads only, and only names without a leading dot whose first key
    // is positive; assignments go to the current document.
    if (action == NAME_PUSH && z->named_document[0] != '\0' && !name.lead_dot && name.keys[0] <= 0) {
        // A variable of the document named for variable access.
        external_variable_read(&name);
        return;
    }
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    if (action == NAME_PUSH) {
        if (text) {
            std::array<char, TEXT_AREA_LEN + 1> buf;
            int len = 0;
            var_get_string_packed(doc, &name, buf.data(), &len);
            if (msgcode_ok())
                textstack_push(buf.data(), len);
        } else {
            float v = 0.0f;
            var_get_real_packed(doc, &name, &v);
            if (msgcode_ok())
                valstack_push(v);
        }
        return;
    }
    // Kind 177 arrives as NAME_DEFINE_SET and kind 179 as NAME_SET with define true; both define
    // the variable while setting it.
    bool with_define = define || action == NAME_DEFINE_SET;
    if (text) {
        int len = 0;
        const char* t = textstack_get(z->text_top, &len);
        if (len > TEXT_STACK_USABLE) {
            msgcode_set("UITBUF");
            return;
        }
        var_set_string_packed(doc, &name, with_define, t, len);
        // The text is popped even when the assignment has failed, as is the value in the real
        // branch, so the stacks stay in step with the code.
        textstack_pop();
    } else {
        float v = z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f;
        var_set_real_packed(doc, &name, with_define, v);
        if (z->value_top > 0)
            z->value_top--;
    }
    if (msgcode_ok() && trace_sets_on())
        trace_assignment(&name, 0);
}

// A plain real variable that exists (one part, no "&" or leading dot) is read
// (push) or set from the stack top in its cell; false leaves the operation
// to the general path (other kinds, a named document, an undefined name),
// which reports.
bool plain_real_op(int32_t key, bool push)
{
    zstate_rec* z = zstate;
    // A read while a document is named gets no cell here, which sends it to name_operation, where
    // the named document is consulted.
    zdoc_tag* doc = push && z->named_document[0] != '\0' ? nullptr : current_doc_get();
    zvarcell* cell = doc != nullptr ? var_top_real_cell(doc, key) : nullptr;
    if (cell == nullptr)
        return false;
    if (push) {
        valstack_push(cell->real);
    } else {
        float v = z->value_top > 0 ? z->value_stack[static_cast<size_t>(z->value_top)] : 0.0f;
        // raw is cleared before real is written; if the two share storage, the opposite order
        // would wipe the new value.
        cell->raw = 0;
        cell->real = v;
        if (z->value_top > 0)
            z->value_top--;
        if (trace_sets_on()) {
            zvarname name{};
            name.count = 1;
            name.keys[0] = key;
            name.kind = varname_part_kind(key);
            trace_assignment(&name, 0);
        }
    }
    return true;
}

}  // namespace

void variable_name_op(zexeccontext* ctx)
{
    const uint8_t* p = operand_bytes(ctx);
    // The low seven bits of the first byte give the length of the keys at four bytes per part, and
    // the top bit marks a leading dot: 0x88 is a two-part name with a dot.
    int count = (p[0] & 0x7F) / 4;
    if (count < 1 || count > VARNAME_PARTS) {
        msgcode_set("CICODE");
        return;
    }
    int32_t op = zstate->fetch_kind;
    // Kind 178 only records the name. plain_real_op takes every kind but the read as an assignment
    // and would pop a value, so 178 must not reach it.
    if (count == 1 && (p[0] & 0x80) == 0 && op != 178) {
        int32_t key = static_cast<int32_t>((static_cast<uint32_t>(p[1]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
                                           (static_cast<uint32_t>(p[3]) << 8) | static_cast<uint32_t>(p[4]));
        if (plain_real_op(key, op == 175))
            return;
    }
    zvarname name{};
    name.count = static_cast<int16_t>(count);
    name.lead_dot = (p[0] & 0x80) ? 1 : 0;
    for (int i = 0; i < count; i++) {
        // Part i starts 1 + 4i bytes into the operand, so the second key begins at p + 5.
        const uint8_t* k = p + 1 + 4 * i;
        name.keys[static_cast<size_t>(i)] = static_cast<int32_t>(
            (static_cast<uint32_t>(k[0]) << 24) | (static_cast<uint32_t>(k[1]) << 16) |
            (static_cast<uint32_t>(k[2]) << 8) | static_cast<uint32_t>(k[3]));
    }
    // The last part decides whether the whole name is a real or a text.
    name.kind = varname_part_kind(name.keys[static_cast<size_t>(count - 1)]);
    switch (zstate->fetch_kind) {
    case 175: name_operation(name, NAME_PUSH, false); break;
    case 177: name_operation(name, NAME_DEFINE_SET, true); break;
    case 178: name_operation(name, NAME_APPEND, false); break;
    case 179: name_operation(name, NAME_SET, true); break;
    default: name_operation(name, NAME_SET, false); break;
    }
}

void variable_word_op(zexeccontext* ctx)
{
    int32_t key = operand_i32(ctx);
    int32_t op = zstate->fetch_kind;
    // Kinds 155 and 156 read and 159 records; the rest assign. 159 is kept out of the short path,
    // which would treat it as an assignment.
    if (op != 159 && plain_real_op(key, op == 155 || op == 156))
        return;
    zvarname name{};
    name.count = 1;
    name.keys[0] = key;
    name.kind = varname_part_kind(name.keys[0]);
    // Reached when the short path found no cell, or for recording; name_operation then does the
    // work and sets the message code.
    switch (zstate->fetch_kind) {
    case 155:
    case 156: name_operation(name, NAME_PUSH, false); break;
    case 159: name_operation(name, NAME_APPEND, false); break;
    default: name_operation(name, NAME_SET, false); break;
    }
}
