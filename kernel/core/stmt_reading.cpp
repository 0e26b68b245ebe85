// The command text of the interpreter state kept and put back. Only fields of
// zstate are copied; nothing is allocated.

#include "kernel/core/stmt_reading.h"

#include <cstring>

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
