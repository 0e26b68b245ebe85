// Statement compiler: positional arguments by command, and the statements
// that compile whole (SET family, SETCoord, the declarations, DS, SEArch,
// TRACe, JOUrnal, INPut, MAP, UNIts, OPTion, MACro, TUNe). The positional
// forms are chosen from sets of command words written as the command table
// writes them; the sets resolve to command numbers on first use.

#include "kernel/lang/statement_compiler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/argform.h"
#include "kernel/lang/brackets.h"
#include "kernel/core/code_chars.h"
#include "kernel/core/const_table.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/option_keyargs.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/parser_service.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/zstate.h"

using namespace cmdno;
using namespace kwno;

// ---- Word sets ------------------------------------------------------------------------------

namespace {

// A table word: the characters of command or keyword number before the
// first blank (at most 10).
std::string_view table_word(bool keywords, int number)
{
    // The view points into the table itself and carries its own length, so it is not
    // zero-terminated. A word that fills all ten characters, such as "CHANGETEXt", has no blank
    // behind it, and the limit of 10 ends it.
    const char* w = keywords ? keyword_table[number].word : command_table[number].word;
    size_t len = 0;
    while (len < 10 && w[len] != ' ' && w[len] != '\0')
        ++len;
    return std::string_view(w, len);
}

// Calls f with each table number the word has; returns whether it has any.
// The tables' numbers in word order are built at compile time.
template <typename F>
bool word_numbers(bool keywords, std::string_view word, F f)
{
    // The order arrays hold table numbers, not words. The search below depends on their being
    // sorted by table_word under the same case-sensitive comparison, so a name must be spelled
    // exactly as the table spells it, as in "ACTion".
    const uint16_t* first = keywords ? keyword_word_order.data() : command_word_order.data();
    const uint16_t* last = first + (keywords ? keyword_word_order.size() : command_word_order.size());
    const uint16_t* lo = std::lower_bound(first, last, word, [keywords](uint16_t n, std::string_view w) {
        return table_word(keywords, n) < w;
    });
    bool any = false;
    // Equal words lie side by side in the order array, so walking on from the lower bound reaches
    // every number that shares the word. A word the table lacks stops the loop at once and leaves
    // any false.
    for (; lo != last && table_word(keywords, *lo) == word; ++lo) {
        f(*lo);
        any = true;
    }
    return any;
}

// Calls f with each blank-separated name of the set; stops when f returns false.
template <typename F>
void wordset_names(const zwordset& set, F f)
{
    const char* p = set.names;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* q = p;
        while (*q && *q != ' ')
            ++q;
        // The length test drops the empty piece that blanks at the end of the set leave behind.
        // Without it f would be called with an empty name.
        if (q > p && !f(std::string_view(p, static_cast<size_t>(q - p))))
            return;
        p = q;
    }
}

// Sets the bit of every table number a name of the set has.
void wordset_build(zwordset& set)
{
    // A name the table does not hold sets no bit and raises no message here; wordset_unknown is
    // the function that finds such names.
    set.bits.reset();
    wordset_names(set, [&](std::string_view name) {
        word_numbers(set.keywords, name, [&](int i) { set.bits.set(static_cast<size_t>(i)); });
        return true;
    });
    set.built = true;
}

// The first name of the set that the table does not hold; null when all do.
const char* wordset_unknown(zwordset& set)
{
    // The result points into this one static buffer, so it holds only until another call finds an
    // unknown name. Names longer than 15 characters are cut to fit with their terminator.
    static char word[16];
    const char* unknown = nullptr;
    wordset_names(set, [&](std::string_view name) {
        // Only the return value matters here, so the callback does nothing. Returning true moves
        // on to the next name, and false stops the walk at the first unknown one.
        if (word_numbers(set.keywords, name, [](int) {}))
            return true;
        const size_t m = std::min(name.size(), sizeof word - 1);
        std::memcpy(word, name.data(), m);
        word[m] = '\0';
        unknown = word;
        return false;
    });
    return unknown;
}

}  // namespace

// Builds the bits on the first question and keeps them in the set, which is why the set is taken
// by non-const reference. Later calls cost one bit test.
bool wordset_has(zwordset& set, int number)
{
    if (!set.built)
        wordset_build(set);
    // The range check stands before the test because std::bitset::test throws for a position
    // beyond its size. A number outside the range is simply not in the set.
    return number >= 0 && number < 377 && set.bits.test(static_cast<size_t>(number));
}

// Writes the table numbers of the set in ascending order, whatever the order of its names, and
// returns how many were written. When capacity is reached the rest is dropped without a sign, so a
// result equal to capacity may be incomplete.
int wordset_numbers(zwordset& set, int* numbers, int capacity)
{
    if (!set.built)
        wordset_build(set);
    int n = 0;
    // _Find_first and _Find_next are libstdc++ extensions. Both return size() when no further bit
    // is set, which ends the loop for an empty set as well.
    for (size_t i = set.bits._Find_first(); i < set.bits.size() && n < capacity; i = set.bits._Find_next(i))
        numbers[n++] = static_cast<int>(i);
    return n;
}

// ---- Positional forms -----------------------------------------------------------------------

namespace {

// The ways a command's positional arguments are compiled; positional_args_compile has one case for
// each. In most pairs the _OPT form accepts an empty region and emits nothing, while the _REQ form
// passes it on or refuses it. P_DECL_OPT and P_DECL_REQ share one case, and declaration_compile
// tells them apart by the command.
enum posform : uint8_t {
    // Must stay zero: positional_forms_pack starts from a zeroed array, so a command that no row
    // names gets this value. It is then treated like P_NONE.
    P_UNLISTED = 0,
    P_FETCH,            // structured commands: "UITUSE"
    P_NONE,             // no positional arguments
    P_RANGE332_OPT,
    P_RANGE332_REQ,
    P_ADJUST,
    P_REF_REQ,
    P_REF_OPT,
    P_FIRST_REF,        // ANGLEOFFD
    P_ANGLE,
    P_PAIR332,
    P_CONANGLE,
    P_CONDIVIDE,
    P_BLEND,
    P_BLEND3,
    P_CONTOUCH,
    P_CONSTRUCT,
    P_DISTANCE,
    P_TRANSFORM,
    P_KNIFE_OPT,
    P_KNIFE_REQ,
    P_FIRST329_OPT,
    P_FIRST329_REQ,
    P_PASTE,
    P_COLORSWAP,
    P_ITEM,
    P_COORDS12,
    P_COORDS34,
    P_COORDS4,
    P_COORDS_ANY,
    P_COUNT328_OPT,
    P_COUNT328_REQ,
    P_RANGE330_OPT,
    P_RANGE329,
    P_KIND328,
    P_KIND330,
    P_KIND327,
    P_TEXT_OPT,
    P_TEXT_REQ,
    P_MWORD,
    P_SOFTKEY,
    P_ENDMENU,
    P_NAME_UP,
    P_FILE_LOW_OPT,
    P_FILE_LOW_REQ,
    P_FILE_UP_OPT,
    P_FILE_UP_REQ,
    P_STYLE,
    P_CREATE,
    P_SECNAME,
    P_PATH_OPT,
    P_PATH_REQ,
    P_LV,
    P_DV,
    P_VALUES294,
    P_LITERAL_OPT,
    P_LITERAL_REQ,
    P_LPVARITEM,
    P_ANGLEOFF,
    P_FORMAT,
    P_GET,
    P_MFOLLOW,
    P_CHECK,
    P_DICTIONARY,
    P_NAME5,
    P_DS,
    P_ASSIGN,
    P_DECL_REQ,
    P_DECL_OPT,
    P_SETCOORD,
    P_SEARCH,
    P_TRACE,
    P_JOURNAL,
    P_INPUT,
    P_MAP,
    P_UNITS,
    P_OPTION,
    P_MACRO,
    P_TUNE,
};

// A row as the table below writes it: the commands (named as the command
// table writes them) that take one positional form.
struct posrow_text {
    // This row type serves only as input to the packing and the form table, both worked out at
    // compile time.
    posform form;
    const char* commands;
};

// Names are separated by blanks and spelled with the command table's own capitals. Adjacent
// literals are joined by the language without a separator, so each continued piece has to end in a
// blank, or its last name would fuse with the first name of the next piece.
constexpr posrow_text POSITIONAL_TEXTS[] = {
    {P_FETCH, "ACTion ASSist ELSe ENDACTion ENDASSist ENDIf ENDINIt ENDSUBrout ENDTry IF LABel MATrix "
              "MINIt PREACTION RECover RETurn TRY"},
    {P_NONE, "ADDHOLE ALIgn ARRow BDEfault BEGINUNDO BEZier BYE CDEfault CLEar CLOse COLORSEQ CONGSEC "
             "COUNTERR DESCOLOR DRAGPROMPt DUPDESIGN DUPITEM ELLipse ENDPULL ENDRADio ENDUNDO EXTGEOM "
             "FILEWIN FITDESIGN FIXplot FLUSHUNDO FOLlow GETPROMPT HIDELAYER KEYPAD LASt LAYOUTSAR "
             "LDEfault LOOK LOOKSRULE LOOPONEUP LPVAREXE LPVARSET MATCHSEC MOVEEXT MPREACT MRECOVER "
             "MREPrint MTEXT MTRY MUPDATE NICKGAP NOW OKNIFE OPEn ORIgin PASTEINIT PDBEGIN PDDIVIDER "
             "PICKUP POINTSEL REDO RESINSIDE RESIze REVLINEIN REVLNOUT REZoom SCANCLOSE SCANGET SCANOPEN "
             "SCANPAGE SETPREACT SHOWLAYER TICK UNDO VARPAD VDIST WSLIST XPENDINIT"},
    {P_RANGE332_OPT, "ADJUSTTAN ALIGNHOR ALIGNVER AREa BEGINCONG BLOCKPIN BRIdge CHAnge CHOP COLOR "
                     "COMPPLOT COPy COPYC COPYD COUNTERC COUNTERH COUNTERP CREASEout DELete DETAIL "
                     "DIMension DL DOUBLEln DRAG DUPlicate ENDCONG ENVELOPE FIXGaps GROUP HOLEs HOOK "
                     "HORIZVert INTSPlit KERf LENgth LISt LOOPADD LOOPHATCH LOOPSUB LOOPWIN MATE MERGEINTs "
                     "MERGEpts MOVELASSO MOVELAYER MOVEOVER MOVEPOINT NEWITEMS NICK OLDITEMS OUTLNTEXT "
                     "OVERUNder PANELUPD PARAGraph PLACEHOLD PLACEUPD READTABLE REBRIdge REGROUP REPLACE "
                     "REPlot RULELENgth RULESTRIP SAMPLEACT SELection SENDBACK SHARPEN SHORTLns SIZe SMOOTH "
                     "SPLIT STRIP STROKE TACK TACKADD TRIM UNGROUP UNGROUPALl UNGROUPM VECTARCS VECTORise"},
    {P_RANGE332_REQ, "CHFILL CHSTROKE CLIPIMAGE EXPANDSP FITIMAGE FOLLOWARC GFILL GSTROKE LCOPY LDELETE "
                     "LMOVE LREPLACE MERGEARC MERGEBEZ MERGELINE MERGESECT OFFLINES REOrder REVerse SEQUENCE"},
    {P_ADJUST, "ADJUST"},
    {P_REF_REQ, "ADJUSTARC ADJUSTBEZ BRIADD BRIDEL BRIMOVE CUT DIAmeter EXTLINE NICKADD NICKDEL NICKMOVE "
                "PARALLEL RADius REPIMAGE STRAIGHT TRIMCON TRIMP"},
    {P_REF_OPT, "RECTangle SHORTCRE"},
    {P_FIRST_REF, "ANGLEOFFD"},
    {P_ANGLE, "ANGle"},
    {P_PAIR332, "BETween CHAMFER INTersect"},
    {P_CONANGLE, "CONANGle"},
    {P_CONDIVIDE, "CONDIVide"},
    {P_BLEND, "BLEnd CORner REBLEND"},
    {P_BLEND3, "BLEND3"},
    {P_CONTOUCH, "CONTOUCH"},
    {P_CONSTRUCT, "CONstruct EXTEND"},
    {P_DISTANCE, "DIStance"},
    {P_TRANSFORM, "TRAnsform"},
    {P_KNIFE_OPT, "KNIfe"},
    {P_KNIFE_REQ, "SIDE"},
    {P_FIRST329_OPT, "LAYOUT MSTEp RERUN SCRoll"},
    {P_FIRST329_REQ, "GRAIN"},
    {P_PASTE, "PASTE PASTED"},
    {P_COLORSWAP, "COLORSWAP"},
    {P_ITEM, "ITEm"},
    {P_COORDS12, "MASk TACKDEL WINdow ZOOm"},
    {P_COORDS34, "SPLINEARC"},
    {P_COORDS4, "STRAPADD"},
    {P_COORDS_ANY, "BLEED PANEL VARNISH"},
    {P_COUNT328_OPT, "CMYKCOMP RGBCOMP SETUNDO"},
    {P_COUNT328_REQ, "BACKCOLOR CMYK SCANSET SPOTCOLOR"},
    {P_RANGE330_OPT, "RECOLOR"},
    {P_RANGE329, "MSETINIT"},
    {P_KIND328, "ASIZE DSIZE LOOPKERF PAUSE TSIZE"},
    {P_KIND330, "CHECKBIT GOTo"},
    {P_KIND327, "FILLPANEL"},
    {P_TEXT_OPT, "LOG MDATa MPRInt MPROmpt MPULLDOWN MRADio MSTAtus MTITle OUTCMDEXE OUTCMDFIL OUTCMDTXT "
                 "PRInt PROmpt PULldown PUT SNAPPOINT"},
    {P_TEXT_REQ, "CHANGETEXt DEFAULT FASTKEY GOLAYER LINCLUDE LOGGEOM LOGP LOGPREF LTLABEL MBUTton "
                 "MCHEckbox MEXIT MSUBmenu NAMEADD NEWLTYPE PDBUTTON PDCASCADE PDSUBMENU PDUPDATE TEXt "
                 "TRANSPT WINTITLE"},
    {P_MWORD, "MWORd"},
    {P_SOFTKEY, "MDOWNARRow MSEEd MUPARRow"},
    {P_ENDMENU, "ENDMENu"},
    {P_NAME_UP, "COLORTABle DEFSUBrout DOC EXEcute GOSUB LPS MENu REAd"},
    {P_FILE_LOW_OPT, "SAVe"},
    {P_FILE_LOW_REQ, "GEOMtool IGEOMtool INClude REStore UNSave"},
    {P_FILE_UP_OPT, "RULETABLE"},
    {P_FILE_UP_REQ, "SCANCFF2 SCANDDES TIFFREAD"},
    {P_STYLE, "STYle"},
    {P_CREATE, "CREate"},
    {P_SECNAME, "NEW SECtion"},
    {P_PATH_OPT, "JOINFILLs WORk"},
    {P_PATH_REQ, "OLD"},
    {P_LV, "LV"},
    {P_DV, "DV"},
    {P_VALUES294, "DIGit MPLOt PLOt PUNch"},
    {P_LITERAL_OPT, "DIRectory DO"},
    {P_LITERAL_REQ, "VERSION"},
    {P_LPVARITEM, "LPVARITEM"},
    {P_ANGLEOFF, "ANGLEOFF ANGLEOFFC"},
    {P_FORMAT, "FORmat"},
    {P_GET, "GET"},
    {P_MFOLLOW, "MFOLLOW"},
    {P_CHECK, "CHEck"},
    {P_DICTIONARY, "DICtionary"},
    {P_NAME5, "EXIt HELp"},
    {P_DS, "DS"},
    {P_ASSIGN, "SET ISET DSET SETI SETM"},
    {P_DECL_REQ, "DEFine PARameter"},
    {P_DECL_OPT, "MVARiable OLDVAR OVERLAYRD RECORD"},
    {P_SETCOORD, "SETCoord DSETCoord"},
    {P_SEARCH, "SEArch"},
    {P_TRACE, "TRACe"},
    {P_JOURNAL, "JOUrnal"},
    {P_INPUT, "INPut"},
    {P_MAP, "MAP"},
    {P_UNITS, "UNIts"},
    {P_OPTION, "OPTion"},
    {P_MACRO, "MACro"},
    {P_TUNE, "TUNe"},
};

// The packed rows: the command names are offsets into one text pool, so the
// table needs no relocation when the library loads.
struct posrow {
    posform form;
    // Offset of the row's names in the text pool. Sixteen bits limit the pool to offsets below
    // 65536.
    uint16_t commands;
};

constexpr size_t POSITIONAL_ROW_COUNT = sizeof POSITIONAL_TEXTS / sizeof POSITIONAL_TEXTS[0];

// The pool is sized from the rows themselves, so adding a row or a name to POSITIONAL_TEXTS needs
// no other change here.
struct posrow_table {
    text_pool<text_pool_size(POSITIONAL_TEXTS, &posrow_text::commands)> text;
    std::array<posrow, POSITIONAL_ROW_COUNT> rows;
};

constexpr posrow_table positional_table_pack()
{
    // The braces zero the whole table first. Each pass of the loop then appends one row's names to
    // the pool and keeps the offset that add returns beside the form.
    posrow_table t{};
    for (size_t i = 0; i < POSITIONAL_ROW_COUNT; ++i)
        t.rows[i] = {POSITIONAL_TEXTS[i].form, t.text.add(POSITIONAL_TEXTS[i].commands)};
    return t;
}

// Within these functions the packed names are read only by positional_wordsets_check. The choice
// of a form while compiling goes through positional_forms and needs no text.
constexpr posrow_table POSITIONAL_TABLE = positional_table_pack();

// The row's commands as a word set.
zwordset posrow_set(const posrow& row)
{
    // The set refers to the command table, not the keywords, and starts unbuilt with no bits. Its
    // names point into the pool, so nothing is copied.
    return zwordset{POSITIONAL_TABLE.text.at(row.commands), false, false, {}};
}

// Form of each command number, resolved from the rows at compile time; where
// two rows name a command, the later row's form stands.
constexpr std::array<posform, CMD_TABLE_SIZE> positional_forms_pack()
{
    std::array<posform, CMD_TABLE_SIZE> forms{};
    for (const posrow_text& row : POSITIONAL_TEXTS)
        table_rows_named(command_table, CMD_COUNT, row.commands,
                         [&forms, &row](int c) { forms[static_cast<size_t>(c)] = row.form; });
    // These two entries are written after the rows so that no row can override them. A keyword
    // statement takes no positional arguments, and C_NONE is refused with "UITUSE".
    forms[C_KEYWORD_STATEMENT] = P_NONE;
    forms[C_NONE] = P_FETCH;
    return forms;
}

// Indexed directly by command number, so a caller has to check the number against CMD_TABLE_SIZE
// first, as positional_args_compile does.
constexpr std::array<posform, CMD_TABLE_SIZE> positional_forms = positional_forms_pack();

// The rest of the line after the command word: start and end.
void line_rest(int* start, int* end)
{
    // Both positions are inclusive, and start ends up greater than end when nothing follows the
    // command word. Only leading blanks are skipped; callers that care about trailing ones trim
    // them.
    zstate_rec* z = zstate;
    *end = z->cmdlen;
    *start = z->tok_end;
    while (*start <= *end && cmd_char(*start) == ' ')
        ++*start;
}

// Coordinates with an accepted count: lowest..highest.
void coords_compile(int start, int end, int lowest, int highest)
{
    // The list is compiled first and counted afterwards, so values already emitted stay in the
    // code when the count is refused; the message tells the caller to give up. For MASk, which
    // accepts 1 to 2, three coordinates give count 3 and "UIDSUR".
    int count = 0;
    value_list_retry_compile(start, end, 0, &count);
    if (!msgcode_ok())
        return;
    if (count < lowest)
        cmd_fail("UIDMIS", end);
    else if (count > highest)
        cmd_fail("UIDSUR", end);
}

}  // namespace

// Consistency check of the rows against the command table: returns the first name the table lacks,
// or an empty string when all are known. The result may lie in wordset_unknown's static buffer, so
// copy it before checking again.
const char* positional_wordsets_check()
{
    for (const posrow& row : POSITIONAL_TABLE.rows) {
        zwordset set = posrow_set(row);
        const char* unknown = wordset_unknown(set);
        if (unknown != nullptr)
            return unknown;
    }
    return "";
}

// Counts the commands that no row mentions. It runs to CMD_COUNT, the bound the rows are resolved
// with, and leaves out the remaining entries of the form array.
int positional_unlisted_count()
{
    int n = 0;
    for (int c = 0; c < CMD_COUNT; ++c)
        if (positional_forms[c] == P_UNLISTED)
            ++n;
    return n;
}

// ---- Statement forms ------------------------------------------------------------------------

namespace {

// Journal: OFF, OUTput file, APPend file, or a file then APPend; then a trace
// list of the rest.
void journal_compile()
{
    // Tokens are read through shared state: token_next starts at arg_cursor, sets args_start to
    // the token's first character, or to 0 when none is left, and leaves arg_cursor just behind
    // it. The token therefore spans args_start to arg_cursor - 1.
    zstate_rec* z = zstate;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    z->arg_cursor = static_cast<int16_t>(start);
    token_next();
    if (z->args_start == 0) {
        cmd_fail("UIDMIS", end);
        return;
    }
    if (token_is_keyword("OFF       ")) {
        icode_emit_op(keyword_tokens[K_OFF]);
    } else if (token_is_keyword("OUTput    ") || token_is_keyword("APPend    ")) {
        // The keyword has to be remembered before the next token_next, because token_is_keyword
        // looks at the current token and that becomes the file name.
        int form = token_is_keyword("OUTput    ") ? K_OUTPUT : K_APPEND;
        token_next();
        if (z->args_start == 0) {
            cmd_fail("UIDMIS", end);
            return;
        }
        // The file name goes out before the keyword token, and the branch for a bare file name
        // below keeps the same order, so both spellings of the statement give the same code.
        text_arg_compile(z->args_start, z->arg_cursor - 1, true, 260);
        if (msgcode_ok())
            icode_emit_op(keyword_tokens[form]);
    } else {
        // Looking one token ahead for APPend overwrites args_start and arg_cursor, so the bounds
        // of the file name and the cursor behind it are saved first.
        int fs = z->args_start;
        int fe = z->arg_cursor - 1;
        int after = z->arg_cursor;
        token_next();
        int form = K_OUTPUT;
        if (z->args_start != 0 && token_is_keyword("APPend    ")) {
            form = K_APPEND;
        } else {
            // The token looked at was not APPend and belongs to the trace list. Putting the cursor
            // back lets the last step compile it.
            z->arg_cursor = static_cast<int16_t>(after);
        }
        text_arg_compile(fs, fe, true, 260);
        if (msgcode_ok())
            icode_emit_op(keyword_tokens[form]);
    }
    // Whatever the branches above left unread is taken as the trace list. After a bare file name
    // this starts right behind the name, or behind APPend if it was given.
    if (msgcode_ok() && z->arg_cursor <= end)
        trace_list_compile(z->arg_cursor, end);
}

// The device word of INPut and MAP: 0..3.
bool device_word(int* code)
{
    // The device is read at arg_cursor, so callers set the cursor first. The code is to be used
    // only when the result is true.
    input_device_read(code);
    return msgcode_ok();
}

// The whole statement becomes one integer: the device code, plus 10 when DEFault follows. Device 2
// alone gives 2, and with DEFault it gives 12.
void input_compile()
{
    zstate_rec* z = zstate;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    z->arg_cursor = static_cast<int16_t>(start);
    int code = 0;
    if (!device_word(&code))
        return;
    token_next();
    if (z->args_start != 0) {
        if (!token_is_keyword("DEFault   ")) {
            cmd_fail("UIKNAM", z->args_start);
            return;
        }
        code += 10;
    }
    icode_emit_int(code);
}

// Takes a device, a file name and an optional SECondary. The name is emitted first and the integer
// last, because the integer is complete only once the last word has been read.
void map_compile()
{
    zstate_rec* z = zstate;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    z->arg_cursor = static_cast<int16_t>(start);
    int code = 0;
    if (!device_word(&code))
        return;
    token_next();
    if (z->args_start == 0) {
        cmd_fail("UIDMIS", end);
        return;
    }
    text_arg_compile(z->args_start, z->arg_cursor - 1, true, 260);
    if (!msgcode_ok())
        return;
    token_next();
    if (z->args_start != 0) {
        if (!token_is_keyword("SECondary ")) {
            cmd_fail("UIKNAM", z->args_start);
            return;
        }
        // Device codes stay below 10, so one integer carries both facts: device 3 with SECondary
        // gives 13.
        code += 10;
    }
    icode_emit_int(code);
}

void units_compile(int start, int end)
{
    end = region_trim(start, end);
    int s = skip_blanks(start, end);
    int code = 0;
    // An empty region is accepted and leaves the code at 0, which keeps it distinct from 1 for
    // inches and 2 for millimetres.
    if (s <= end) {
        if (keyword_match(s, end, "Inches    "))
            code = 1;
        else if (keyword_match(s, end, "Mm        "))
            code = 2;
        else {
            cmd_fail("UIDINV", s);
            return;
        }
    }
    icode_emit_int(code);
}

void option_compile()
{
    // A word's place in this list is its number in the emitted code, counted from 1. Moving or
    // inserting a word would change the meaning of code already compiled, so new words belong at
    // the end, and the bound 20 in the loop has to grow with them.
    static const char* const WORDS[] = {
        "BRIdges   ", "PLOtfit   ", "FOLlow    ", "CP        ", "ORIgin    ", "BEEp      ", "QUIck     ",
        "DEBug     ", "MPLOT     ", "ECHo      ", "COMplement", "SEEd      ", "CURsor    ", "FILL      ",
        "BEZIER    ", "COLORMAP  ", "SKIPMAIN  ", "UPFULLSEC ", "BMPGRAPH  ", "NEWOLAY   "};
    zstate_rec* z = zstate;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    z->arg_cursor = static_cast<int16_t>(start);
    token_next();
    int number = 0;
    for (int i = 0; i < 20 && number == 0 && z->args_start != 0; ++i)
        if (token_is_keyword(WORDS[i]))
            number = i + 1;
    // This test comes before the check for an unknown word, since number is 0 in both cases and
    // only args_start tells them apart.
    if (z->args_start == 0) {
        icode_emit_int(0);  // OPTion alone lists the switches
        return;
    }
    if (number == 0) {
        cmd_fail("UIDINV", z->args_start);
        return;
    }
    token_next();
    // State 0 means that neither ON nor OFF was given, 1 is OFF and 2 is ON.
    int state = 0;
    if (z->args_start != 0) {
        if (token_is_keyword("ON        "))
            state = 2;
        else if (token_is_keyword("OFF       "))
            state = 1;
        else {
            cmd_fail("UIDINV", z->args_start);
            return;
        }
    }
    // The factor 4 leaves room for the state below the number. "PLOtfit ON" is word 2 with state 2
    // and gives 10, OFF gives 9, and the word alone gives 8. The smallest result is 4, so 0 stays
    // free for OPTion without a word.
    icode_emit_int(number * 4 + state);
}

void macro_compile()
{
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    int p = start;
    while (p <= end && cmd_char(p) != ' ' && cmd_char(p) != '=')
        ++p;
    // The name has to be followed by at least one blank or "=" within the line; a name that runs
    // to the end, or a line that begins with "=", is refused as incomplete.
    if (p > end || p == start) {
        cmd_fail("UIDMIS", end);
        return;
    }
    icode_emit_name(start, p - 1, true);
    if (!msgcode_ok())
        return;
    // The whole run of blanks and equal signs is skipped, so the macro's text cannot begin with
    // either. "M1 = LINE" gives the name M1 and the text LINE.
    while (p <= end && (cmd_char(p) == ' ' || cmd_char(p) == '='))
        ++p;
    icode_emit_span_text(p, end, false);
}

void tune_compile()
{
    struct tune_word {
        const char* word;
        int mode;
        int most;
    };
    // Each row gives the mode that is emitted and the largest number of values the word accepts.
    // The words are tried in order and the first match wins.
    static const tune_word WORDS[] = {{"LBN       ", 1, 5}, {"ABN       ", 2, 5}, {"BW        ", 3, 9},
                                      {"FOLlow    ", 4, 1}, {"CURsor    ", 5, 1}, {"ZOOMSIZe  ", 6, 1},
                                      {"ZOOMSCAle ", 7, 1}};
    zstate_rec* z = zstate;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    z->arg_cursor = static_cast<int16_t>(start);
    token_next();
    if (z->args_start == 0) {
        cmd_fail("UIDMIS", end);
        return;
    }
    int mode = 0;
    // These defaults serve a first token that is none of the words: it is compiled as a text
    // argument, at most two values may follow, and the mode stays 0.
    int most = 2;
    for (const tune_word& w : WORDS) {
        if (token_is_keyword(w.word)) {
            mode = w.mode;
            most = w.most;
            break;
        }
    }
    // Saved because the values are not read with token_next; the loop below walks the line by
    // position from here.
    int token_end = z->arg_cursor - 1;
    if (mode == 0) {
        text_arg_compile(z->args_start, token_end, true, 260);
        if (!msgcode_ok())
            return;
    }
    int count = 0;
    for (int p = skip_blanks(token_end + 1, end); p <= end && msgcode_ok();) {
        int ve = value_end(p, end);
        // When value_end finds no value at p, the loop steps over one character. Without that step
        // p would stay where it is and the loop would not end.
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        // Counted and checked before compiling, so the message points at the first value too many.
        // For FOLlow, which takes one, that is the second value.
        if (++count > most) {
            cmd_fail("UIDSUR", p);
            return;
        }
        kind_compile(p, ve, T_N);
        p = value_after(ve, end);
    }
    // The mode follows the values, and their number is not emitted. A mode of 0 also tells that a
    // text stands ahead of the values.
    if (msgcode_ok())
        icode_emit_int(mode);
}

// A name with brackets is computed at run time; a plain name holds no dot
// outside brackets and begins with neither "&" nor ".".
bool name_is_plain(int start, int end)
{
    // The first character decides before any scan, so "&a" and ".a" are not plain whatever follows
    // them.
    if (cmd_char(start) == '&' || cmd_char(start) == '.')
        return false;
    // Depth tracks nested square brackets, so only a dot outside them counts: "a[x.y]" is plain,
    // while "a.b" is not.
    int depth = 0;
    for (int p = start; p <= end; ++p) {
        if (cmd_char(p) == '[')
            ++depth;
        else if (cmd_char(p) == ']')
            --depth;
        else if (depth == 0 && cmd_char(p) == '.')
            return false;
    }
    return true;
}

// Stores the top value into the name: plain-form by keys, or the name's
// text and the by-name store.
void name_store(int start, int end, bool bracketed, const zvarname* name, int op, bool plain)
{
    // A bracketed name has no fixed keys, so its text is compiled as an expression and the by-name
    // op finds the variable. In that case op and name are not used, and only plain chooses between
    // the two by-name ops.
    if (bracketed) {
        expr_compile_bracketed(start, end);
        if (msgcode_ok())
            icode_emit_op(plain ? OP_SET_BY_NAME2 : OP_SET_BY_NAME);
        return;
    }
    icode_emit_varref(op, name, start);
}

}  // namespace

// Compiles SET, ISET, DSET, SETI and SETM from the line itself: name, optional "=", optional FILe
// clause, then value. The target is classified before the value is compiled, because its kind
// decides whether a record copy, a text or a number is expected, and the store comes after the
// value.
void assignment_compile()
{
    zstate_rec* z = zstate;
    int command = z->command;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    if (start > end || cmd_char(start) == '=') {
        cmd_fail("UIDMIS", start > end ? end + 1 : start);
        return;
    }
    int p = start;
    // The name ends at the first blank or "=", even inside brackets. In "X = 5" the name is X and
    // the scan goes on to find the value at 5.
    while (p <= end && cmd_char(p) != ' ' && cmd_char(p) != '=')
        ++p;
    int name_end = p - 1;
    bool equals = false;
    // Blanks around the sign are free and the sign itself is optional, so "X 5" and "X = 5"
    // compile alike. A second "=" in this run is refused at its own column.
    while (p <= end && (cmd_char(p) == ' ' || cmd_char(p) == '=')) {
        if (cmd_char(p) == '=') {
            if (equals) {
                cmd_fail("UIDINV", p);
                return;
            }
            equals = true;
        }
        ++p;
    }
    if (p > end) {
        cmd_fail("UIDMIS", end + 1);
        return;
    }
    int value_start = p;
    bool from_file = false;
    {
        int we = value_start;
        while (we <= end && cmd_char(we) != ' ')
            ++we;
        // The clause names a file ahead of the value, as in "X = FILe name value". It is
        // recognised only when the first word of the value matches the keyword.
        if (keyword_match(value_start, we - 1, "FILe      ")) {
            int fs = skip_blanks(we, end);
            if (fs > end) {
                cmd_fail("UIDMIS", end + 1);
                return;
            }
            int fe = fs;
            // A quoted file name may contain blanks, so its end comes from the quote scan; an
            // unquoted one runs to the next blank. Either way fe is the last character of the
            // name.
            if (cmd_char(fs) == '\'' || cmd_char(fs) == '"') {
                text_quote_skip(z->cmdtext.data(), end, &fe);
                if (!msgcode_ok())
                    return;
            } else {
                while (fe + 1 <= end && cmd_char(fe + 1) != ' ')
                    ++fe;
            }
            // The file is compiled ahead of the value, and from_file remembers that OP_UNNAMED_DOC
            // has to follow later: before the store for numbers and texts, after the copy for
            // records.
            text_arg_mark_compile(fs, fe, true);
            if (!msgcode_ok())
                return;
            from_file = true;
            value_start = skip_blanks(fe + 1, end);
            if (value_start > end) {
                cmd_fail("UIDMIS", end + 1);
                return;
            }
        }
    }
    bool bracketed = false;
    zvarname name{};
    varname_classify(start, name_end, &bracketed, &name);
    if (!msgcode_ok())
        return;
    // DSET and ISET use the plain store forms whatever the name looks like. For the other commands
    // the spelling of the name decides.
    bool plain = command == C_DSET || command == C_ISET || name_is_plain(start, name_end);
    // Done before the value is compiled, so the switch already applies to references inside the
    // value.
    if (command == C_DSET || command == C_ISET)
        compile_locals_off();
    // Records are copied whole and not computed, so the value has to be a single variable name of
    // record kind. Anything of another kind gets "UIVTYP" at the value.
    if (name.kind == VARKIND_RECORD) {
        int ve = region_trim(value_start, end);
        bool source_bracketed = false;
        zvarname source{};
        varname_classify(value_start, ve, &source_bracketed, &source);
        if (!msgcode_ok())
            return;
        if (source.kind != VARKIND_RECORD) {
            cmd_fail("UIVTYP", value_start);
            return;
        }
        // The copy takes the source, then the target, from the statement's names.
        varref_emit(value_start, ve, source_bracketed, &source);
        if (msgcode_ok())
            varref_emit(start, name_end, bracketed, &name);
        if (!msgcode_ok())
            return;
        icode_emit_op(plain ? OP_RECORD_SET2 : OP_RECORD_SET);
        if (from_file)
            icode_emit_op(OP_UNNAMED_DOC);
        return;
    }
    // The target's kind picks the kind of the expression, so a text assigned to a numeric variable
    // is already checked here.
    bool text = name.kind == VARKIND_STRING;
    kind_compile(value_start, end, text ? T_T : T_N);
    if (!msgcode_ok())
        return;
    // The extra ops of SETI and SETM work on the value between its computation and its store, and
    // are left out for text targets.
    if (!text && command == C_SETI)
        icode_emit_op(42);
    if (!text && command == C_SETM)
        icode_emit_op(45);
    if (from_file)
        icode_emit_op(OP_UNNAMED_DOC);
    // ISET comes first because its own store has precedence over the plain test. After that a
    // plain name takes OP_MULTI_STORE3, and other names take OP_VAR_STORE2 for text or
    // OP_VAR_STORE for numbers. A bracketed name ignores this choice and is stored by name.
    int op = command == C_ISET ? OP_MULTI_STORE4 : (plain ? OP_MULTI_STORE3 : (text ? OP_VAR_STORE2 : OP_VAR_STORE));
    name_store(start, name_end, bracketed, &name, op, plain);
}

// Stores the two parts of one coordinate value into two variables: reads both names as tokens,
// compiles the rest of the line as a T_P value, then emits the two stores.
void setcoord_args_compile()
{
    zstate_rec* z = zstate;
    int command = z->command;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    z->arg_cursor = static_cast<int16_t>(start);
    int s[2] = {0, 0};
    int e[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        token_next();
        if (z->args_start == 0) {
            cmd_fail("UIDMIS", end);
            return;
        }
        s[i] = z->args_start;
        e[i] = z->arg_cursor - 1;
    }
    // Both names are classified before anything is emitted, so a bad second name is reported
    // without leaving half a statement in the code.
    bool bracketed[2] = {false, false};
    zvarname names[2]{};
    for (int i = 0; i < 2; ++i) {
        varname_classify(s[i], e[i], &bracketed[i], &names[i]);
        if (!msgcode_ok())
            return;
    }
    if (command == C_DSETCOORD)
        compile_locals_off();
    kind_compile(skip_blanks(e[1] + 1, end), end, T_P);
    if (!msgcode_ok())
        return;
    // One decision serves both stores: a single plain name is enough to put the pair on the plain
    // form.
    bool plain = command == C_DSETCOORD || name_is_plain(s[0], e[0]) || name_is_plain(s[1], e[1]);
    int op = plain ? OP_MULTI_STORE3 : OP_VAR_STORE;
    // Each store takes the value on top, and the second coordinate lies above the first, so the
    // second name is stored first. With "X Y 3,5" Y takes 5 and then X takes 3.
    name_store(s[1], e[1], bracketed[1], &names[1], op, plain);
    if (msgcode_ok())
        name_store(s[0], e[0], bracketed[0], &names[0], op, plain);
}

namespace {

// Number of the names of a declaration list start..end (separated by blanks
// and commas outside square brackets).
int names_count(int start, int end)
{
    // Has to split the list exactly as the loop in declaration_compile does, since its result
    // decides how that loop will declare. "A,B[1,2] C" counts 3, because the comma inside the
    // brackets separates nothing.
    int count = 0;
    for (int p = start; p <= end;) {
        while (p <= end && (cmd_char(p) == ' ' || cmd_char(p) == ','))
            ++p;
        if (p > end)
            break;
        ++count;
        int depth = 0;
        while (p <= end && (depth > 0 || (cmd_char(p) != ' ' && cmd_char(p) != ','))) {
            if (cmd_char(p) == '[')
                ++depth;
            else if (cmd_char(p) == ']')
                --depth;
            ++p;
        }
    }
    return count;
}

}  // namespace

// Compiles the declaring commands in one of two ways. With locals on, DEFine, PARameter, OLDVAR
// and OVERLAYRD enter their names in the slot tables at once and leave no statement behind;
// otherwise references are emitted and the command declares when it runs.
void declaration_compile()
{
    zstate_rec* z = zstate;
    int command = z->command;
    int start = 0;
    int end = 0;
    line_rest(&start, &end);
    // Only DEFine and PARameter insist on a name. The other declaring commands accept an empty
    // list and emit nothing.
    if (start > end) {
        if (command == C_DEFINE || command == C_PARAMETER)
            cmd_fail("UIDMIS", end + 1);
        return;
    }
    // Parameters have to come ahead of local definitions, so PARameter is refused as soon as the
    // local table holds a name.
    if (command == C_PARAMETER && compile_state.locals_on && icode_emit_state.local_count > 0) {
        cmd_fail("UMCPOS", start);
        return;
    }
    int most = command == C_RECORD ? 8 : 100;
    bool at_compile = compile_state.locals_on &&
                      (command == C_DEFINE || command == C_PARAMETER || command == C_OLDVAR ||
                       command == C_OVERLAYRD);
    // Decided for the whole statement before the first name is entered, so a list is not split
    // between the two ways. With 250 locals and 6 new names the sum is 256 and the switch happens.
    // Repeated names are counted too, so it can come earlier than strictly needed.
    if (command == C_DEFINE && at_compile && icode_emit_state.local_count + names_count(start, end) > 255) {
        // The local table holds 255 names: the statement declares at run time.
        compile_locals_off();
        at_compile = false;
    }
    int count = 0;
    // Position of the code before the first name; the end of the function rewinds to it when the
    // names were declared while compiling.
    int32_t mark = icode_position();
    for (int p = start; p <= end && msgcode_ok();) {
        while (p <= end && (cmd_char(p) == ' ' || cmd_char(p) == ','))
            ++p;
        if (p > end)
            break;
        int q = p;
        int depth = 0;
        while (q <= end && (depth > 0 || (cmd_char(q) != ' ' && cmd_char(q) != ','))) {
            if (cmd_char(q) == '[')
                ++depth;
            else if (cmd_char(q) == ']')
                --depth;
            ++q;
        }
        int ne = q - 1;
        // Checked before the name is looked at, so the message points at the first name over the
        // limit: the ninth for RECORD, the hundred and first for the others.
        if (++count > most) {
            cmd_fail("UIVNUM", p);
            return;
        }
        bool bracketed = false;
        zvarname name{};
        varname_classify(p, ne, &bracketed, &name);
        if (!msgcode_ok())
            return;
        // A parameter is a single-part name that begins with "&", has no brackets and is no
        // record. A leading "." passes the prefix test only to get "UIVTYP", a different message
        // from the "UIVWSP" of a name with no prefix.
        if (command == C_PARAMETER) {
            if (bracketed) {
                cmd_fail("UITUSE", p);
                return;
            }
            if (cmd_char(p) != '&' && cmd_char(p) != '.') {
                cmd_fail("UIVWSP", p);
                return;
            }
            if (cmd_char(p) == '.' || name.count > 1 || name.kind == VARKIND_RECORD) {
                cmd_fail("UIVTYP", p);
                return;
            }
        }
        if (command == C_RECORD && name.kind != VARKIND_RECORD) {
            cmd_fail("UIVTYP", p);
            return;
        }
        if (command == C_MVARIABLE && name.kind == VARKIND_RECORD) {
            cmd_fail("UIVTYP", p);
            return;
        }
        if (at_compile && !bracketed) {
            int slot = 0;
            bool global = command != C_DEFINE;
            // The two calls differ in their third argument, 2 and then 1, and the second is made
            // only when the first raised no message. DEFine alone looks outside the global names.
            varslot_find(name.keys[0], global, 2, &slot);
            if (msgcode_ok())
                varslot_find(name.keys[0], global, 1, &slot);
            if (!msgcode_ok()) {
                // varslot_find is given only the key and knows no column, so the message is
                // pointed at the name here.
                z->msgcol = static_cast<int16_t>(p);
                return;
            }
        } else {
            varref_emit(p, ne, bracketed, &name);
        }
        p = q;
    }
    if (!msgcode_ok())
        return;
    // The limit in the loop catches only too many names, so OLDVAR's demand for exactly one is
    // checked once the list has been read.
    if (command == C_OLDVAR && count != 1) {
        cmd_fail("UIVNUM", start);
        return;
    }
    if (at_compile) {
        // Declared while compiling: the statement itself is dropped.
        icode_rewind(mark);
        z->command = C_NONE;
    }
}

// Emits three parts in a fixed order: the common path, the first name and the last name, with an
// empty text for a part that is not given. "a:b:s1..a:b:s9" gives a:b, s1 and s9.
void section_range_compile(int start, int end)
{
    end = region_trim(start, end);
    start = skip_blanks(start, end);
    if (start > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    // ALL or EMPTY after the region: the whole path, two open ends.
    int after = skip_blanks(end + 1, zstate->cmdlen);
    // The word is looked for behind the given region, up to the end of the whole line, so the
    // caller's region has to stop before it. ae is the last character of that word.
    int ae = after;
    while (ae + 1 <= zstate->cmdlen && cmd_char(ae + 1) != ' ')
        ++ae;
    if (after <= zstate->cmdlen && (keyword_match(after, ae, "ALL       ") || keyword_match(after, ae, "EMPTY     "))) {
        kind_compile(start, end, T_S);
        icode_emit_op(OP_EMPTY_TEXT);
        icode_emit_op(OP_EMPTY_TEXT);
        return;
    }
    // Zero means that there is no "..", as positions in the line start at 1. The loop stops one
    // short of the end so that p + 1 stays inside the region, and it takes the first pair it
    // finds.
    int dots = 0;
    for (int p = start; p < end && dots == 0; ++p)
        if (cmd_char(p) == '.' && cmd_char(p + 1) == '.')
            dots = p;
    int s1 = start;
    // For a range that begins with "..", this first part is empty and e1 lies before s1. The steps
    // below then emit empty texts for the path and the first name.
    int e1 = dots > 0 ? region_trim(start, dots - 1) : end;
    int s2 = dots > 0 ? skip_blanks(dots + 2, end) : start;
    int e2 = end;
    // The last ":" or "^" of the first path ends the common prefix.
    int sep = 0;
    for (int p = s1; p <= e1; ++p)
        if (cmd_char(p) == ':' || cmd_char(p) == '^')
            sep = p;
    // A closed range has to repeat the same path at both ends, compared without regard to case and
    // including the separator. "a:s1..a:s9" passes, while "a:s1..s9" and "a:s1..b:s9" give
    // "UIRERR".
    if (dots > 0 && s2 <= e2) {
        int sep2 = 0;
        for (int p = s2; p <= e2; ++p)
            if (cmd_char(p) == ':' || cmd_char(p) == '^')
                sep2 = p;
        int n1 = sep - s1;
        int n2 = sep2 - s2;
        // The longer of the two prefixes sets the number of comparisons, and the shorter one
        // supplies '\0' beyond its end, so a prefix that is only the beginning of the other also
        // differs. With no separator on either side n is negative and nothing is compared.
        int n = n1 > n2 ? n1 : n2;
        for (int i = 0; i <= n; ++i) {
            char a = (sep > 0 && s1 + i <= sep) ? cmd_upper(s1 + i) : '\0';
            char b = (sep2 > 0 && s2 + i <= sep2) ? cmd_upper(s2 + i) : '\0';
            if (a != b) {
                cmd_fail("UIRERR", s2 + i);
                return;
            }
        }
    }
    // The common prefix: the path up to its last separator (a lone ":" or "^"
    // as it stands), or an empty text when the path has none.
    if (sep > s1)
        kind_compile(s1, sep - 1, T_S);
    else if (sep == s1)
        icode_emit_span(s1, sep);
    else
        icode_emit_op(OP_EMPTY_TEXT);
    if (!msgcode_ok())
        return;
    // The first name: after the prefix, or the whole path when it has none.
    const int name1 = sep > 0 ? sep + 1 : s1;
    // A path that ends in its separator, such as "a:", has no name left, and an empty text keeps
    // the three parts in place.
    if (name1 <= e1)
        kind_compile(name1, e1, T_SECNAME);
    else
        icode_emit_op(OP_EMPTY_TEXT);
    if (!msgcode_ok())
        return;
    // A single section is a range from a name to itself, so the same name is compiled a second
    // time as the last one.
    if (dots == 0) {
        if (name1 <= e1)
            kind_compile(name1, e1, T_SECNAME);
        else
            icode_emit_op(OP_EMPTY_TEXT);
        return;
    }
    // An open range such as "s1.." has an empty text as its upper end.
    if (s2 > e2) {
        icode_emit_op(OP_EMPTY_TEXT);
        return;
    }
    int sep2 = 0;
    for (int p = s2; p <= e2; ++p)
        if (cmd_char(p) == ':' || cmd_char(p) == '^')
            sep2 = p;
    // Only the name is emitted for the upper end. Its path was found equal to the first one above
    // and has already gone out as the common prefix.
    kind_compile(sep2 > 0 ? sep2 + 1 : s2, e2, T_SECNAME);
}

// Compiles blank-separated entries, each a text with optional list letters behind a comma. Each
// entry emits one text and one list number per list, in the order of the letters: "lib,TI" gives
// lib, 0, lib, 1.
void search_list_compile(int start, int end)
{
    end = region_trim(start, end);
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        // The entry text: plain, or quoted with " or '.
        char text[CMDTEXT_LEN];
        int n = 0;
        int q = p;
        char quote = cmd_char(p);
        if (quote == '"' || quote == '\'') {
            ++q;
            bool closed = false;
            while (q <= end) {
                if (cmd_char(q) == quote) {
                    // A doubled quote inside a quoted entry stands for one quote character, so
                    // "a""b" is read as a"b. This has to be tested before a quote is taken as the
                    // closing one.
                    if (q + 1 <= end && cmd_char(q + 1) == quote) {
                        text[n++] = quote;
                        q += 2;
                        continue;
                    }
                    closed = true;
                    ++q;
                    break;
                }
                text[n++] = cmd_char(q++);
            }
            // A closing quote has to be followed by a blank, a comma or the end of the region, so
            // text stuck to it is refused. An entry that is never closed is reported at the end of
            // the region.
            if (!closed || (q <= end && cmd_char(q) != ' ' && cmd_char(q) != ',')) {
                cmd_fail("UIDINV", q > end ? end : q);
                return;
            }
        } else {
            while (q <= end && cmd_char(q) != ' ' && cmd_char(q) != ',') {
                if (cmd_char(q) == '"' || cmd_char(q) == '\'') {
                    cmd_fail("UIDINV", q);
                    return;
                }
                text[n++] = cmd_char(q++);
            }
        }
        // Optional list letters after a comma.
        int lists[4];
        int count = 0;
        if (q <= end && cmd_char(q) == ',') {
            ++q;
            bool seen[4] = {false, false, false, false};
            while (q <= end && cmd_char(q) != ' ') {
                char c = cmd_upper(q);
                // The letters T, I, W and L, in either case, stand for lists 0, 1, 2 and 3.
                int k = c == 'T' ? 0 : c == 'I' ? 1 : c == 'W' ? 2 : c == 'L' ? 3 : -1;
                if (k < 0) {
                    cmd_fail("UIDINV", q);
                    return;
                }
                // Refusing a repeated letter also bounds count: there are four letters, so the
                // four places in lists cannot be exceeded.
                if (seen[k]) {
                    cmd_fail("UIDDUP", q);
                    return;
                }
                seen[k] = true;
                lists[count++] = k;
                ++q;
            }
            // L has to stand alone, because its entries are emitted in another form than those of
            // the other lists.
            if (seen[3] && count > 1) {
                cmd_fail("UIDINV", q - 1);
                return;
            }
        }
        // With no letters, or with a comma and nothing behind it, the entry goes to lists 1, 0 and
        // 2 in that order, as if ITW had been written. List 3 is reached only by naming L.
        if (count == 0) {
            lists[0] = 1;
            lists[1] = 0;
            lists[2] = 2;
            count = 3;
        }
        // An entry that is just "=" emits an empty text for each of its lists. The quotes have
        // been removed by now, so a quoted "=" counts as well.
        bool only_equals = n == 1 && text[0] == '=';
        for (int i = 0; i < count && msgcode_ok(); ++i) {
            if (only_equals) {
                icode_emit_op(OP_EMPTY_TEXT);
            } else if (lists[i] == 3) {
                // List 3 keeps only what follows the last separator, in upper case:
                // "C:\lib\abc.dll" is emitted as ABC.DLL. The other lists get the text as it was
                // typed.
                int from = 0;
                for (int k = 0; k < n; ++k)
                    if (text[k] == '\\' || text[k] == '/' || text[k] == ':' || text[k] == ']')
                        from = k + 1;
                char last[CMDTEXT_LEN];
                int m = 0;
                for (int k = from; k < n; ++k)
                    last[m++] = ascii_upper(text[k]);
                icode_emit_text_long(last, m);
            } else {
                icode_emit_text_long(text, n);
            }
            icode_emit_int(lists[i]);
        }
        p = skip_blanks(q, end);
    }
}

// Compiles the positional arguments of the current command in start..end, choosing the case by its
// form. Errors are left in the message state and not returned, so a case tests msgcode_ok before
// going on to its next argument. Forms that take the whole line read it again from the command
// word.
void positional_args_compile(int start, int end)
{
    zstate_rec* z = zstate;
    int command = z->command;
    // A number outside the table is treated as P_FETCH and so ends in "UITUSE", without the form
    // array being read out of bounds.
    posform form = (command >= 0 && command < CMD_TABLE_SIZE) ? positional_forms[static_cast<size_t>(command)] : P_FETCH;
    end = region_trim(start, end);
    bool empty = skip_blanks(start, end) > end;
    // Splits the region once for all cases: the first value ends at first_end and the remainder
    // begins at rest. When the first value reaches the end, rest becomes end + 1 and more is
    // false, so rest..end is an empty region.
    int first_end = value_end(start, end);
    int rest = first_end >= end ? end + 1 : value_after(first_end, end);
    bool more = rest <= end;
    int count = 0;
    // Forms that try a second reading go back to this position with compile_attempt_undo.
    int32_t mark = icode_position();

    switch (form) {
    case P_FETCH:
        cmd_fail("UITUSE", start);
        return;
    case P_UNLISTED:
    case P_NONE:
        if (!empty)
            cmd_fail("UIKNAM", start);
        return;
    case P_RANGE332_OPT:
        if (!empty)
            range_list_compile(start, end, T_R);
        return;
    case P_RANGE332_REQ:
        // The empty region is passed on unchecked here; judging it is left to range_list_compile.
        range_list_compile(start, end, T_R);
        return;
    case P_ADJUST:
        if (empty)
            return;
        range_list_compile(start, end, T_R);
        if (!msgcode_ok()) {
            // The first reading as a range list has failed. Its partial code and its message have
            // to go before the argument is read again as coordinates, because the code that
            // follows tests the message state.
            compile_attempt_undo(mark);
            value_list_retry_compile(start, end, 2, &count);
        }
        return;
    case P_REF_REQ:
        kind_compile(start, end, T_R);
        return;
    case P_REF_OPT:
        if (!empty)
            kind_compile(start, end, T_R);
        return;
    case P_FIRST_REF:
        kind_compile(start, first_end, T_R);
        return;
    case P_ANGLE:
        kind_compile(start, first_end, T_R);
        if (msgcode_ok() && more)
            kind_compile(rest, end, T_R);
        return;
    case P_PAIR332:
        args_pair_compile(start, end, T_R);
        return;
    case P_CONANGLE:
        kind_compile(start, first_end, T_R);
        // Unlike P_ANGLE this does not ask whether a second value is there; a missing one reaches
        // kind_compile as an empty region.
        if (msgcode_ok())
            kind_compile(rest, end, T_R);
        return;
    case P_CONDIVIDE:
        // The number of values decides the meaning: two are compiled as T_P each, a single one as
        // T_R.
        if (more) {
            kind_compile(start, first_end, T_P);
            if (msgcode_ok())
                kind_compile(rest, end, T_P);
        } else {
            kind_compile(start, end, T_R);
        }
        return;
    case P_BLEND:
        kind_compile(start, first_end, T_N);
        if (msgcode_ok() && more)
            args_pair_compile(rest, end, T_R);
        return;
    case P_BLEND3:
        if (!more) {
            // For an empty region end lies before start, so start is taken as the column to keep
            // the message inside the line.
            cmd_fail("UIDMIS", end < start ? start : end);
            return;
        }
        kind_compile(start, first_end, T_R);
        if (msgcode_ok())
            args_pair_compile(rest, end, T_R);
        return;
    case P_CONTOUCH:
        through4_args_compile(start, end);
        return;
    case P_CONSTRUCT:
        construct_args_compile(start, end);
        return;
    case P_DISTANCE:
        distance_args_compile(start, end);
        return;
    case P_TRANSFORM:
        if (empty)
            return;
        range_list_compile(start, end, T_R);
        if (msgcode_ok()) {
            // The integer behind the argument records which reading succeeded: 0 for a range list,
            // 1 for a single T_P value. The range list is tried first, so it wins when both would
            // fit.
            icode_emit_int(0);
            return;
        }
        compile_attempt_undo(mark);
        kind_compile(start, end, T_P);
        if (msgcode_ok())
            icode_emit_int(1);
        return;
    case P_KNIFE_OPT:
    case P_KNIFE_REQ:
        if (empty && form == P_KNIFE_OPT)
            return;
        kind_compile(start, first_end, T_N);
        if (msgcode_ok() && more)
            kind_compile(rest, end, T_N);
        return;
    case P_FIRST329_OPT:
    case P_FIRST329_REQ:
        if (empty && form == P_FIRST329_OPT)
            return;
        kind_compile(start, first_end, T_I);
        return;
    case P_PASTE:
        // The mark applies only while this one argument is compiled under analysis. No return
        // stands between setting and clearing it, so a failed argument does not leave it on.
        if (expr_analysis.mode != 0)
            option_analysis.paste = 1;
        kind_compile(start, first_end, T_J);
        if (expr_analysis.mode != 0)
            option_analysis.paste = 0;
        return;
    case P_COLORSWAP:
        kind_compile(start, first_end, T_I);
        if (msgcode_ok())
            kind_compile(rest, end, T_I);
        return;
    case P_ITEM:
        // LASt takes the place of the first item and is emitted as the integer 0; a second value
        // may still follow it.
        if (keyword_match(start, region_trim(start, first_end), "LASt      "))
            icode_emit_int(0);
        else
            kind_compile(start, first_end, T_H);
        if (msgcode_ok() && more)
            kind_compile(rest, end, T_H);
        return;
    case P_COORDS12:
        if (!empty)
            coords_compile(start, end, 1, 2);
        return;
    case P_COORDS34:
        coords_compile(start, end, 3, 4);
        return;
    case P_COORDS4:
        // The count of 4 is passed to the list compiler itself, whereas P_COORDS34 compiles any
        // number and checks the count afterwards.
        value_list_retry_compile(start, end, 4, &count);
        return;
    case P_COORDS_ANY:
        if (!empty)
            value_list_retry_compile(start, end, 0, &count);
        return;
    case P_COUNT328_OPT:
        if (!empty)
            value_list_count_compile(start, end, T_N, &count);
        return;
    case P_COUNT328_REQ:
        value_list_count_compile(start, end, T_N, &count);
        return;
    case P_RANGE330_OPT:
        if (!empty)
            range_list_compile(start, end, T_J);
        return;
    case P_RANGE329:
        range_list_compile(start, end, T_I);
        return;
    case P_KIND328:
        kind_compile(start, end, T_N);
        return;
    case P_KIND330:
        kind_compile(start, end, T_J);
        return;
    case P_KIND327:
        kind_compile(start, end, T_P);
        return;
    case P_TEXT_OPT:
        if (!empty)
            kind_compile(start, end, T_T);
        return;
    case P_TEXT_REQ:
        kind_compile(start, end, T_T);
        return;
    case P_MWORD:
        softkey_word_compile(start, first_end);
        if (msgcode_ok())
            kind_compile(rest, end, T_T);
        return;
    case P_SOFTKEY:
        softkey_word_compile(start, end);
        // The softkey word is tried first. Only when it fails is the argument compiled as a T_I
        // value, after the failed attempt has been undone.
        if (!msgcode_ok()) {
            compile_attempt_undo(mark);
            kind_compile(start, end, T_I);
        }
        return;
    case P_ENDMENU:
        softkey_list_compile(start, end);
        return;
    case P_NAME_UP:
        // REAd keeps its file's name as typed: the handler upper-cases it to
        // open the file and keeps the typed name for the messages about it.
        text_arg_compile(start, end, command != C_READ, 260);
        // The switch comes after the name is compiled, so references inside the name itself are
        // still compiled under the earlier setting.
        if (command == C_GOSUB || command == C_READ)
            compile_locals_off();
        return;
    case P_FILE_LOW_OPT:
        if (!empty)
            text_arg_compile(start, end, false, 260);
        return;
    case P_FILE_LOW_REQ:
        text_arg_compile(start, end, false, 260);
        return;
    case P_FILE_UP_OPT:
        if (!empty)
            text_arg_compile(start, end, true, 260);
        return;
    case P_FILE_UP_REQ:
        text_arg_compile(start, end, true, 260);
        return;
    case P_STYLE:
        if (!empty)
            text_arg_compile(start, end, true, 259);
        return;
    case P_CREATE:
        text_arg_compile(start, first_end, true, 260);
        if (msgcode_ok() && more)
            kind_compile(rest, end, T_N);
        return;
    case P_SECNAME:
        kind_compile(start, end, T_SECNAME);
        return;
    case P_PATH_OPT:
        if (!empty)
            kind_compile(start, end, T_S);
        return;
    case P_PATH_REQ:
        kind_compile(start, end, T_S);
        return;
    case P_LV:
        if (!empty)
            value_list_compile(start, end, 321);
        return;
    case P_DV:
        if (empty) {
            cmd_fail("UIDMIS", start);
            return;
        }
        value_list_compile(start, end, 321);
        return;
    case P_VALUES294:
        if (!empty)
            value_list_compile(start, end, 294);
        return;
    case P_LITERAL_OPT:
    case P_LITERAL_REQ:
        if (empty) {
            if (form == P_LITERAL_REQ)
                cmd_fail("UIDMIS", start);
            return;
        }
        // The text goes out as a span from its first non-blank character, without being compiled
        // as an expression.
        icode_emit_span(skip_blanks(start, end), end);
        return;
    case P_LPVARITEM:
        lpvaritem_args_compile(start, end);
        return;
    case P_ANGLEOFF:
        angleoff_args_compile(start, end);
        return;
    case P_FORMAT:
        if (!empty)
            numformat_compile(start, end);
        return;
    case P_GET:
        get_list_compile(start, end);
        return;
    case P_MFOLLOW:
        follow_path_compile(start, end);
        return;
    // Returns without looking at the region, so arguments of CHEck raise no message at this point
    // and emit nothing here.
    case P_CHECK:
        return;
    case P_DICTIONARY:
        dictionary_args_compile(start, end);
        return;
    case P_NAME5:
        if (!empty)
            name5_or_text_compile(start, end);
        return;
    case P_DS:
        section_range_compile(start, end);
        return;
    // This and the other statements called without start and end take their bounds from line_rest,
    // so the trimmed region computed above does not apply to them.
    case P_ASSIGN:
        assignment_compile();
        return;
    case P_DECL_REQ:
    case P_DECL_OPT:
        declaration_compile();
        return;
    case P_SETCOORD:
        setcoord_args_compile();
        return;
    case P_SEARCH:
        if (!empty)
            search_list_compile(start, end);
        return;
    case P_TRACE:
        if (!empty)
            trace_list_compile(start, end);
        return;
    case P_JOURNAL:
        journal_compile();
        return;
    case P_INPUT:
        input_compile();
        return;
    case P_MAP:
        map_compile();
        return;
    case P_UNITS:
        units_compile(start, end);
        return;
    case P_OPTION:
        option_compile();
        return;
    case P_MACRO:
        macro_compile();
        return;
    case P_TUNE:
        tune_compile();
        return;
    }
}
