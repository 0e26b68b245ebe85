// Builtin dispatch: one table of 318 targets, indexed by builtin number. The
// operators and the small builtins run inline on the real and text stacks of
// zstate; every other builtin has a handler of its own family. Reals are
// single precision; angles cross the stack in degrees.

#include "kernel/builtins/builtins.h"
#include "kernel/builtins/value_stack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "kernel/builtins/blank_builtins.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/builtins/construct_builtins.h"
#include "kernel/builtins/costing_builtins.h"
#include "kernel/builtins/design_measure.h"
#include "kernel/builtins/geometry_builtins.h"
#include "kernel/builtins/item_builtins.h"
#include "kernel/builtins/number_table_builtins.h"
#include "kernel/builtins/item_text_builtins.h"
#include "kernel/builtins/file_builtins.h"
#include "kernel/builtins/library_call.h"
#include "kernel/builtins/nav_builtins.h"
#include "kernel/builtins/numeric_builtins.h"
#include "kernel/builtins/report_line_builtins.h"
#include "kernel/builtins/section_builtins.h"
#include "kernel/builtins/sheet_window_builtins.h"
#include "kernel/builtins/text_builtins.h"
#include "kernel/builtins/text_search_builtins.h"
#include "kernel/builtins/unit_analysis.h"
#include "kernel/builtins/word_builtins.h"
#include "kernel/core/code_chars.h"
#include "kernel/runtime/level.h"
#include "kernel/core/text_routines.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"
#include "kernel/lang/arith_ops.h"
#include "kernel/builtins/sysvars.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/model/builtin_calls.h"
#include "kernel/runtime/executor.h"

namespace {

constexpr float DEG = 0.01745329f;        // degrees to radians, the single-precision factor
constexpr float TRIG_LIMIT = 720.0f;      // largest angle accepted by COS and SIN

// ---- Stack access ----------------------------------------------------------------

// True when the real stack holds n values; otherwise the code is compiled
// wrongly (or read from a damaged file) and the builtin refuses to run.
bool reals(int n)
{
    return vstack_check_reals(n);
}

bool texts(int n)
{
    return vstack_check_texts(n);
}

float& top()
{
    return zstate->value_stack[zstate->value_top];
}

float& below()
{
    return zstate->value_stack[zstate->value_top - 1];
}

void drop()
{
    --zstate->value_top;
}

int top_text_length()
{
    int t = zstate->text_top;
    return zstate->text_bounds[t + 1] - zstate->text_bounds[t];
}

// ---- Inline builtins ---------------------------------------------------------------

void b_nothing(int)
{
}

void b_abs(int)
{
    if (reals(1))
        top() = std::fabs(top());
}

void b_arctan(int)
{
    if (reals(1))
        top() = static_cast<float>(std::atan(static_cast<double>(top())) / DEG);
}

void b_trig(int number)
{
    if (!reals(1))
        return;
    float x = top();
    if (!(std::fabs(x) <= TRIG_LIMIT)) {
        msgcode_set("UIDARG");
        return;
    }
    double radians = static_cast<double>(x * DEG);
    top() = static_cast<float>(number == 61 ? std::cos(radians) : std::sin(radians));
}

void b_sqrt(int)
{
    if (!reals(1))
        return;
    if (!(top() >= 0.0f)) {
        msgcode_set("UIDARG");
        return;
    }
    top() = std::sqrt(top());
}

void b_xord(int)
{
    if (reals(2))
        drop();
}

void b_yord(int)
{
    if (!reals(2))
        return;
    below() = top();
    drop();
}

void b_slength(int)
{
    if (!texts(1))
        return;
    float length = static_cast<float>(top_text_length());
    valstack_push(length);
    if (msgcode_ok())
        textstack_pop();
}

void b_pack(int)
{
    if (!texts(1))
        return;
    int length = top_text_length();
    if (length >= TEXT_AREA_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    int t = zstate->text_top;
    int start = zstate->text_bounds[t];
    char buffer[TEXT_AREA_LEN + 1];
    std::memcpy(buffer + 1, zstate->text_area.data() + start, static_cast<size_t>(length));
    int last = length;
    text_squeeze_blanks(buffer, 1, &last);
    int kept = last < 1 ? 0 : last;
    std::memcpy(zstate->text_area.data() + start, buffer + 1, static_cast<size_t>(kept));
    zstate->text_bounds[t + 1] = static_cast<int16_t>(start + kept);
}

void b_tconcat(int)
{
    if (!texts(2))
        return;
    int t = zstate->text_top;
    // The two texts are adjacent: the lower one grows over the upper one.
    zstate->text_bounds[t] = zstate->text_bounds[t + 1];
    --zstate->text_top;
}

void b_arith(int number)
{
    if (!reals(2))
        return;
    float a = below();
    float b = top();
    drop();
    top() = arith_apply(number, a, b);
}

void b_div(int)
{
    if (!reals(2))
        return;
    float a = below();
    float b = top();
    drop();
    if (!arith_div_allowed(a, b)) {
        msgcode_set("UIDIVZ");
        return;
    }
    top() = a / b;
}

void b_usub(int)
{
    if (reals(1))
        top() = -top();
}

void b_or(int)
{
    if (!reals(2))
        return;
    float b = top();
    drop();
    if (top() != 0.0f || b != 0.0f)
        top() = 1.0f;
}

void b_and(int)
{
    if (!reals(2))
        return;
    float b = top();
    drop();
    if (top() == 0.0f || b == 0.0f)
        top() = 0.0f;
}

void b_not(int)
{
    if (reals(1))
        top() = top() == 0.0f ? 1.0f : 0.0f;
}

// Comparisons with the tolerance; a NaN operand gives 0 for EQ, LT and GT and
// 1 for NE, LE and GE.
void b_compare(int number)
{
    if (!reals(2))
        return;
    float a = below();
    float b = top();
    drop();
    top() = compare_apply(number, a, b);
}

struct builtin_target {
    builtin_handler handler;
    int arg;  // -1: the builtin number
};

constexpr int UNSET = -2;  // a table entry no builtin has filled

// The dispatch table by builtin number: every number 0..317 has its target
// (the table is checked below at compile time).
constexpr std::array<builtin_target, BUILTIN_COUNT> make_targets()
{
    std::array<builtin_target, BUILTIN_COUNT> t{};
    for (builtin_target& e : t)
        e = {b_nothing, UNSET};
    t[0] = {b_abs, -1};        // ABSolute
    t[9] = {b_arctan, -1};     // ARCTan
    t[61] = {b_trig, -1};      // COS
    t[237] = {b_trig, -1};     // SIN
    t[242] = {b_sqrt, -1};     // SQRT
    t[292] = {b_xord, -1};     // XORD
    t[293] = {b_yord, -1};     // YORD
    t[240] = {b_slength, -1};  // SLEngth
    t[194] = {b_pack, -1};     // PACk
    t[297] = {b_tconcat, -1};  // TCONcat
    t[298] = {b_or, -1};       // OR
    t[299] = {b_and, -1};      // AND
    t[300] = {b_not, -1};      // NOT
    for (int k = 301; k <= 306; ++k)
        t[k] = {b_compare, -1};  // EQ, NE, LT, LE, GT, GE
    t[310] = {b_arith, -1};    // ADD
    t[311] = {b_arith, -1};    // SUB
    t[312] = {b_arith, -1};    // MULt
    t[313] = {b_div, -1};      // DIV
    t[315] = {b_usub, -1};     // USUB
    t[127] = {builtin_integer, -1};       // INTeger
    t[212] = {builtin_round, -1};         // ROUnd
    t[213] = {builtin_round, -1};         // ROUNDDown
    t[214] = {builtin_round, -1};         // ROUNDUp
    t[172] = {builtin_mod, -1};           // MOD
    t[199] = {builtin_power, -1};         // POWer
    t[162] = {builtin_extreme, -1};       // MAXimum
    t[165] = {builtin_extreme, -1};       // MINimum
    t[167] = {builtin_minmax, -1};        // MINMAX
    t[155] = {builtin_linestep, -1};      // LINESTEP
    t[173] = {builtin_modify, -1};        // MODIFY
    t[222] = {builtin_runspeed, -1};      // RUNSPEED
    t[149] = {builtin_unit_convert, -1};  // LENUNIT
    t[12] = {builtin_unit_convert, -1};   // AREAUNIT
    t[117] = {builtin_inch, -1};          // INCH
    t[171] = {builtin_mm, -1};            // MM
    t[251] = {builtin_substring, -1};     // SUBstring
    t[287] = {builtin_word, -1};          // WORD
    t[268] = {builtin_uppercase, -1};     // UPPercase
    t[257] = {builtin_tcase, -1};         // TCASE
    t[264] = {builtin_tunits, -1};        // TUNITS
    t[258] = {builtin_tcompare, -1};      // TCOMPare
    t[316] = {builtin_textiref, -1};      // TEXTIREF
    t[308] = {builtin_textval, -1};       // TEXTVAL
    t[307] = {builtin_textval1, -1};      // TEXTVAL1
    t[309] = {builtin_textwid, -1};       // TEXTWID
    for (int k : {13, 104, 243, 94, 44, 45, 209, 146, 285, 36, 54, 55, 197, 252, 265, 116, 192, 239, 238,
                  198, 269, 96, 290, 164})
        t[k] = {builtin_item_property, -1};  // AT .. WSCALE, MIDPT: one property of one item
    t[138] = {builtin_itemexists, -1};    // ITEMEXISTs
    t[142] = {builtin_itemtype, -1};      // ITEMTYPE
    t[144] = {builtin_justify, -1};       // JUStify
    t[112] = {builtin_handlept, -1};      // HANDLEPT
    t[181] = {builtin_nickpos, -1};       // NICKPOS
    t[208] = {builtin_radial, -1};        // RADIAL
    t[182] = {builtin_nthnick, -1};       // NTHNICKN
    t[183] = {builtin_nthnick, -1};       // NTHNICKW
    t[108] = {builtin_fword, -1};         // FWOrd
    t[109] = {builtin_fwords, -1};        // FWORDS
    t[113] = {builtin_hash, -1};          // HASH
    t[130] = {builtin_intsysvar, -1};     // INTSYSVAR
    t[131] = {builtin_inumber, -1};       // INUMBER
    t[133] = {builtin_isecname, -1};      // ISECNAME
    t[141] = {builtin_itemrefs, -1};      // ITEMREFs
    t[145] = {builtin_layerexist, -1};    // LAYEREXIST
    t[156] = {builtin_lowercase, -1};     // LOWERcase
    t[174] = {builtin_modtime, -1};       // MODTIME
    t[184] = {builtin_number, -1};        // NUMber
    t[188] = {builtin_numtext, -1};       // NUMTEXT
    t[210] = {builtin_regdir, -1};        // REGDIR
    t[211] = {builtin_repvar, -1};        // REPVAR
    t[215] = {builtin_rstring, -1};       // RSTring
    t[225] = {builtin_rstring, -1};       // RVSTring
    t[226] = {builtin_rword, -1};         // RWORD
    t[148] = {builtin_lentype, -1};       // LENTYPE
    t[218] = {builtin_rulelen, -1};       // RULELEN
    for (int k : {120, 121, 122})
        t[k] = {builtin_ink, -1};         // INKCOSTWT, INKCOVER, INKNAME
    t[125] = {builtin_ink_quantity, -1};  // INKWT
    t[123] = {builtin_ink_quantity, -1};  // INKNCOST
    t[124] = {builtin_inktotwt, -1};      // INKTOTWT
    t[135] = {builtin_item_cost, -1};     // ITEMC1000
    t[136] = {builtin_item_cost, -1};     // ITEMCOST
    for (int k : {137, 140, 143})
        t[k] = {builtin_item_count, -1};  // ITEMDEL, ITEMORD, ITEMYIELD
    for (int k : {168, 169, 170})
        t[k] = {builtin_makeready, -1};   // MKRC, MKRS, MKRT
    for (int k : {220, 221, 223})
        t[k] = {builtin_run_figure, -1};  // RUNLENGTH, RUNSPD, RUNTIME
    t[224] = {builtin_runwaste, -1};      // RUNWASTE
    for (int k : {187, 219, 62, 65, 66, 68, 69, 70, 72, 73, 34, 35})
        t[k] = {builtin_totals, -1};      // NUMSHEETS, RULELENQ, COSTBOARD .. COSTTOT, BOARDAREA, BOARDWT
    t[189] = {builtin_nup, -1};           // NUP
    t[206] = {builtin_pvar, -1};          // PVAR
    t[185] = {builtin_numberup, -1};      // NUMBERUP
    t[229] = {builtin_stripclass, -1};    // SCCOUNT
    t[230] = {builtin_stripclass, -1};    // SCNAME
    t[231] = {builtin_scncount, -1};      // SCNCOUNT
    t[176] = {builtin_ncumes, -1};        // NCUMES
    for (int k : {67, 71, 43})
        t[k] = {builtin_centre, -1};      // COSTHOUR, COSTSHEET, CCTYPE
    t[42] = {builtin_ccname, -1};         // CCNAME
    t[11] = {builtin_aream, -1};          // AREAM
    t[76] = {builtin_cumeval, -1};        // CUMEVAL
    t[89] = {builtin_desvar, -1};         // DESVAR
    t[114] = {builtin_htline, -1};        // HTLINE
    t[115] = {builtin_htline, -1};        // HTNAME
    t[216] = {builtin_rtline, -1};        // RTLINE
    t[217] = {builtin_rtline, -1};        // RTNAME
    t[207] = {builtin_radbutext, -1};     // RADBUTEXT
    t[160] = {builtin_ltline, -1};        // LTLINE
    t[161] = {builtin_ltline, -1};        // LTNAME
    for (int k : {157, 158, 159})
        t[k] = {builtin_ltfigure, -1};    // LTCOST, LTHEIGHT, LTLENGTH
    t[15] = {builtin_blk_board, -1};      // BLKBRDSIZX
    t[16] = {builtin_blk_board, -1};      // BLKBRDSIZY
    t[17] = {builtin_blk_comp, -1};       // BLKCCOUNT
    t[18] = {builtin_blk_comp, -1};       // BLKCNAME
    t[19] = {builtin_blkcncount, -1};     // BLKCNCOUNT
    t[20] = {builtin_blkfrmsize, -1};     // BLKFRMSIZE
    for (int k : {24, 26, 27, 28, 32, 33})
        t[k] = {builtin_blk_grid, -1};    // BLKGRDCNT, LINE, NREQ, NUMB, TLEN, WID
    for (int k : {21, 22, 23, 29, 30})
        t[k] = {builtin_blk_segment, -1}; // BLKGRDBANG, BID, BRAD, POS, SLEN
    t[56] = {builtin_convunits, -1};      // CONVUNITS
    t[118] = {builtin_include, -1};       // INCLUDE
    t[119] = {builtin_incref, -1};        // INCREF
    t[132] = {builtin_isecaddr, -1};      // ISECADDR
    t[134] = {builtin_isecaddr, -1};      // ITEm
    t[232] = {builtin_secaddr, -1};       // SECADDR
    t[178] = {builtin_next, -1};          // NEXt
    t[179] = {builtin_next, -1};          // NEXTINC
    t[180] = {builtin_nextnum, -1};       // NEXTNUM
    t[110] = {builtin_handle, -1};        // HANDLE
    t[111] = {builtin_handle, -1};        // HANDLE1
    t[166] = {builtin_minit, -1};         // MINIT
    t[175] = {builtin_mtext, -1};         // MTEXT
    t[25] = {builtin_blk_bar, -1};        // BLKGRDEND
    t[31] = {builtin_blk_bar, -1};        // BLKGRDST
    t[256] = {builtin_tangent, -1};       // TAN
    t[74] = {builtin_tangent, -1};        // COTAN
    for (int k : {274, 275, 276, 277, 278})
        t[k] = {builtin_vector, -1};      // VECADD, VECBYANG, VECROTATE, VECSCALE, VECSUB
    t[266] = {builtin_units_choice, -1};  // UNITS
    t[39] = {builtin_units_choice, -1};   // BUNITS
    for (int k : {244, 245, 246, 247})
        t[k] = {builtin_step, -1};        // STEp, STEPI, STEPM, STEPUP
    t[254] = {builtin_table, -1};         // TABLE
    t[255] = {builtin_table2, -1};        // TABLE2
    t[241] = {builtin_speedstep, -1};     // SPEEDSTEP
    t[249] = {builtin_strippt, -1};       // STRIPPT
    t[262] = {builtin_textsize, -1};      // TEXTSIZE
    t[235] = {builtin_sheet_size, -1};    // SHTSIZEX
    t[236] = {builtin_sheet_size, -1};    // SHTSIZEY
    for (int k : {280, 281, 282, 283})
        t[k] = {builtin_waste, -1};       // WASTEMKRY, WASTESHT, WASTESO, WASTETOT
    for (int k : {284, 286, 288, 291})
        t[k] = {builtin_window_edge, -1}; // WBOTtom, WLEFt, WRIGht, WTOP
    t[267] = {builtin_uppblen, -1};       // UPPBLEN
    t[1] = {builtin_alignoscal, -1};      // ALIGNOSCAL
    t[2] = {builtin_anchor, -1};          // ANCHOR
    t[3] = {builtin_anchorref, -1};       // ANCHORREF
    t[4] = {builtin_plane, -1};           // ANGle
    t[90] = {builtin_plane, -1};          // DIStance
    t[6] = {builtin_arc_inverse, -1};     // ARCCos
    t[8] = {builtin_arc_inverse, -1};     // ARCSin
    t[10] = {builtin_arcthro, -1};        // ARCTHRO
    t[75] = {builtin_csradat, -1};        // CSRADAT
    for (int k : {51, 52, 53, 57, 58})
        t[k] = {builtin_construction, -1};  // CONextend, CONNORMal, CONTAN, CONX, CONY
    t[60] = {builtin_corner, -1};         // CORner
    t[91] = {builtin_divide, -1};         // DIVide
    t[37] = {builtin_bripos, -1};         // BRIPOS
    t[92] = {builtin_divnear, -1};        // DIVNEAR
    t[93] = {builtin_divnear, -1};        // DIVPlot
    t[128] = {builtin_intersect, -1};     // INTERsect
    t[47] = {builtin_intersect, -1};      // CINTERsect
    t[129] = {builtin_intoffset, -1};     // INTOFFSET
    t[190] = {builtin_offset, -1};        // OFFset
    t[191] = {builtin_offset, -1};        // OFFSET2
    t[163] = {builtin_midoffset, -1};     // MIDOFFSET
    t[147] = {builtin_lenoff, -1};        // LENOFF
    t[150] = {builtin_lenord, -1};        // LENXORD
    t[151] = {builtin_lenord, -1};        // LENYORD
    t[193] = {builtin_ourunpt, -1};       // OURUNPT
    t[204] = {builtin_projection, -1};    // PROJLEN
    t[205] = {builtin_projection, -1};    // PROJRAD
    t[227] = {builtin_scale3pts, -1};     // SCALE3PTS
    t[228] = {builtin_scatpt, -1};        // SCATPT
    t[195] = {builtin_pfitpos, -1};       // PFITPOS
    t[196] = {builtin_pfitscale, -1};     // PFITSCALE
    t[126] = {builtin_inside, -1};        // INSIDE
    t[153] = {builtin_linecon, -1};       // LINECon
    t[154] = {builtin_linecon, -1};       // LINEPcon
    t[177] = {builtin_nearplot, -1};      // NEARPlot
    for (int k : {259, 40, 88, 100, 105})
        t[k] = {builtin_item_text, -1};   // TEXt, CALCEXPr, DESC, FILENUM, FORmat
    for (int k : {48, 98, 101, 99, 102, 103, 139, 186, 200})
        t[k] = {builtin_placement, -1};   // CLAss, FILENAMe .. FILESCAle, ITEMNAME, NUMITEMS, PRINTID
    t[106] = {builtin_fstring, -1};       // FSTring
    t[38] = {builtin_bstring, -1};        // BSTRing
    t[107] = {builtin_fstrings, -1};      // FSTRINGS
    t[50] = {builtin_compare, -1};        // COMpare
    t[41] = {builtin_case, -1};           // CASE
    t[14] = {builtin_case, -1};           // BCASE
    t[46] = {builtin_chr, -1};            // CHR
    t[317] = {builtin_concatint, -1};     // CONCATINT
    t[77] = {builtin_dateconv, -1};       // DATECONV
    t[5] = {builtin_reference, -1};       // ANGLEREF
    t[7] = {builtin_reference, -1};       // ARCREF
    t[87] = {builtin_dca, -1};            // DCA
    t[49] = {builtin_colorblock, -1};     // COLORBLOCK
    t[233] = {builtin_secexists, -1};     // SECEXISTs
    for (int k : {234, 250, 253})
        t[k] = {builtin_section_item, -1};  // SECtion, STROKE, SWIDTH
    t[270] = {builtin_varexists, -1};     // VAREXISTs
    t[271] = {builtin_varused, -1};       // VARUSED
    t[272] = {builtin_varused, -1};       // VARUSEDC
    t[273] = {builtin_varusedl, -1};      // VARUSEDL
    t[279] = {builtin_version, -1};       // VERSION
    t[289] = {builtin_writeable, -1};     // WRITEABLE
    t[152] = {builtin_library, -1};       // LIBRARY
    t[263] = {builtin_library, -1};       // TLIBRARY
    t[95] = {builtin_eof, -1};            // EOF
    t[97] = {builtin_fileexists, -1};     // FILEEXISTs
    t[79] = {builtin_db_person, -1};      // DBDSGNNAM
    t[86] = {builtin_db_person, -1};      // DBSLSPNAM
    t[81] = {builtin_db_query, 1};        // DBGET
    t[85] = {builtin_db_query, 2};        // DBPROJ
    for (int k : {78, 80, 82, 83, 84, 201, 202, 203})
        t[k] = {builtin_db_query, -1};    // DBDIR, DBENTGET, DBGETATT .. DBGETUSR, PROJBOM, PROJBOMSUM, PROJBOMT
    // Conversions that the front end compiles to a call that changes nothing.
    for (int k : {59, 63, 64, 248, 260, 261, 294, 295, 296, 314})
        t[k] = {b_nothing, -1};  // COOrd, COSTC, COSTC1000, STRing, TEXT2Coord, TEXTCoord, blanks, UADD
    return t;
}

constexpr bool every_target_set()
{
    for (const builtin_target& e : make_targets())
        if (e.arg == UNSET)
            return false;
    return true;
}
static_assert(every_target_set(), "every builtin number has its target");

constexpr std::array<builtin_handler, BUILTIN_COUNT> target_handlers()
{
    std::array<builtin_handler, BUILTIN_COUNT> h{};
    const std::array<builtin_target, BUILTIN_COUNT> t = make_targets();
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = t[i].handler;
    return h;
}

constexpr std::array<int16_t, BUILTIN_COUNT> target_args()
{
    std::array<int16_t, BUILTIN_COUNT> a{};
    const std::array<builtin_target, BUILTIN_COUNT> t = make_targets();
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<int16_t>(t[i].arg);
    return a;
}

// The table kept in the library: the handlers alone (the pointers the loader
// patches) and the arguments apart, in read-only pages.
constexpr std::array<builtin_handler, BUILTIN_COUNT> HANDLERS = target_handlers();
constexpr std::array<int16_t, BUILTIN_COUNT> TARGET_ARG = target_args();

}  // namespace

void builtin_dispatch(int32_t number)
{
    if (number < 0 || number >= BUILTIN_COUNT)
        return;
    const size_t i = static_cast<size_t>(number);
    HANDLERS[i](TARGET_ARG[i] < 0 ? number : TARGET_ARG[i]);
}

void builtin_hooks_install()
{
    builtin_hooks.dispatch = builtin_dispatch;
    builtin_hooks.sysvar_number_push = sysvar_number_push;
    builtin_hooks.sysvar_text_push = sysvar_text_push;
    model_builtin_hooks.text_value_try = text_value_try;
    model_builtin_hooks.var_use_count = var_use_count;
    model_builtin_hooks.design_larger_size = design_larger_size;
}
