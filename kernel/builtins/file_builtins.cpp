// File, channel and database-query builtins on the value stacks: EOF,
// FILEEXISTs and the database and project queries of an installation with a
// design database, which the kernel answers without one.

#include "kernel/builtins/file_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/builtins/value_stack.h"
#include "kernel/exchange/file_detect.h"
#include "kernel/core/code_chars.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int FILE_NAME_MAX = 259;   // characters of a file name; one more is the terminator
constexpr int QUERY_TEXT_MAX = 131;

// Builtin numbers; DBGET and DBPROJ reach builtin_db_query with their selectors.
enum : int {
    DBGET_SEL = 1,
    DBPROJ_SEL = 2,
    DBDIR = 78,
    DBDSGNNAM = 79,
    DBENTGET = 80,
    DBGETATT = 82,
    DBGETREV = 83,
    DBGETUSR = 84,
    DBSLSPNAM = 86,
    PROJBOM = 201,
    PROJBOMSUM = 202,
    PROJBOMT = 203,
};

float& top_real()
{
    return zstate->value_stack[static_cast<size_t>(zstate->value_top)];
}

int rounded(float x)
{
    if (!(std::fabs(x) < 1e9f))
        return x > 0.0f ? 1000000000 : -1000000000;
    return static_cast<int>(std::floor(x + 0.5f));
}

// Removes the quotes of a name written in quotes: both ends the same quote
// character and at least two characters, every doubled quote inside one.
int quotes_strip(char* name, int length)
{
    if (length < 2)
        return length;
    char q = name[0];
    if ((q != '"' && q != '\'') || name[length - 1] != q)
        return length;
    int out = 0;
    for (int i = 1; i < length - 1; ++i) {
        name[out++] = name[i];
        if (name[i] == q && i + 1 < length - 1 && name[i + 1] == q)
            ++i;
    }
    name[out] = '\0';
    return out;
}

// The kind + 1 of the first file of the name found in the search
// directories of the kind, 0 when none holds it.
int search_kind_find(const char* name, int32_t kind)
{
    char path[io_path_max];
    for (const searchlistnode* d = getsearchdirs(); d != nullptr; d = d->next) {
        if (d->kind != kind)
            continue;
        catdirfile(d, name, path);
        if (fileexists(path))
            return file_detect_type(nullptr, path) + 1;
    }
    return 0;
}

// Reads the top text into a query buffer of 131 characters (upper-cased
// when asked) and pops it. Nothing is done with the text: no database is
// attached.
void query_text_pop(bool upper)
{
    char text[QUERY_TEXT_MAX + 1];
    int length = 0;
    const char* t = textstack_get(zstate->text_top, &length);
    if (length > QUERY_TEXT_MAX)
        length = QUERY_TEXT_MAX;
    for (int i = 0; i < length; ++i)
        text[i] = upper ? cp_upper(t[i]) : t[i];
    text[length] = '\0';
    (void)text;   // the query a database would answer
    textstack_pop();
}

// "last, first", or the one that is given, of the record's two names.
void person_name_push(const char* record)
{
    char last[4097] = "";
    char first[4097] = "";
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr) {
        char name[32];
        std::snprintf(name, sizeof name, "%s.LNAME$", record);
        var_get_string(doc, name, last);
        std::snprintf(name, sizeof name, "%s.FNAME$", record);
        var_get_string(doc, name, first);
    }
    size_t nl = std::strlen(last);
    size_t nf = std::strlen(first);
    if (nl > 0 && nf > 0) {
        char both[2 * 4097 + 2];
        int n = std::snprintf(both, sizeof both, "%s, %s", last, first);
        vstack_push_text(both, n);
    } else if (nl > 0) {
        vstack_push_text(last, static_cast<int>(nl));
    } else {
        vstack_push_text(first, static_cast<int>(nf));
    }
}

}  // namespace

void builtin_eof(int)
{
    if (!vstack_check_reals(1))
        return;
    int n = rounded(top_real());
    if (n < 1 || n > CHANNEL_COUNT) {
        msgcode_set("UIDVAL");
        return;
    }
    const zchannel& c = zstate->channels[static_cast<size_t>(n)];
    bool at_end = c.state == CHANNEL_READING && c.handle != nullptr && ioeof(c.handle);
    top_real() = at_end ? 1.0f : 0.0f;
}

void builtin_fileexists(int)
{
    if (!vstack_check_reals(1) || !vstack_check_texts(1))
        return;
    int m = rounded(top_real());
    char name[FILE_NAME_MAX + 1];
    int length = 0;
    const char* t = textstack_get(zstate->text_top, &length);
    if (length > FILE_NAME_MAX) {
        msgcode_set("UIFLNG");
        return;
    }
    std::memcpy(name, t, static_cast<size_t>(length));
    name[length] = '\0';
    textstack_pop();
    length = quotes_strip(name, length);
    int kind = 0;
    if (length > 0) {
        if (m == 0)
            kind = fileexists(name) ? file_detect_type(nullptr, name) + 1 : 0;
        else
            kind = search_kind_find(name, m == 1 ? search_text : search_work);
    }
    top_real() = static_cast<float>(kind);
}

// No database is attached, so no query can run nested command processing:
// the evaluation state is neither saved nor restored around these queries,
// and the command-line tokens are not reset, which would only drop the
// names the running statement has collected (its value stacks and options
// would be put back).
void builtin_db_person(int number)
{
    if (!vstack_check_reals(1))
        return;
    --zstate->value_top;
    person_name_push(number == DBSLSPNAM ? "DBREC.SLSPN" : "DBREC.DSGNR");
}

void builtin_db_query(int number)
{
    zstate_rec* z = zstate;
    switch (number) {
    case DBDIR:
        if (!vstack_check_texts(3))
            return;
        textstack_pop();
        textstack_pop();
        textstack_pop();
        vstack_push_text("", 0);
        return;
    case DBENTGET:
        if (!vstack_check_texts(2) || !vstack_check_reals(1))
            return;
        --z->value_top;
        query_text_pop(true);
        textstack_pop();
        vstack_push_text("", 0);
        return;
    case DBGET_SEL:
    case DBPROJ_SEL:
    case DBGETATT:
        if (!vstack_check_texts(1) || !vstack_check_reals(1))
            return;
        if (number != DBGETATT)
            ui_noop();
        --z->value_top;
        query_text_pop(number != DBGETATT);
        vstack_push_text("", 0);
        return;
    case DBGETREV:
        if (!vstack_check_texts(1) || !vstack_check_reals(2))
            return;
        ui_noop();
        z->value_top = static_cast<int16_t>(z->value_top - 2);
        query_text_pop(true);
        vstack_push_text("", 0);
        return;
    case DBGETUSR:
    case PROJBOMT:
        if (!vstack_check_reals(1))
            return;
        ui_noop();
        --z->value_top;
        vstack_push_text("", 0);
        return;
    case PROJBOM:
        if (vstack_check_reals(1))
            top_real() = 0.0f;
        return;
    case PROJBOMSUM:
        if (!vstack_check_texts(1))
            return;
        textstack_pop();
        vstack_push_real(0.0f);
        return;
    default:
        return;
    }
}
