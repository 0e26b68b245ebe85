// Option keyword arguments: one table of rules, each naming keywords, the
// commands it applies to (none: every other command) and the argument form
// with its operand types. The rows of a keyword are tried in order; the
// first whose commands hold the current command decides, else the row
// without commands. Keyword names resolve at compile time, command names on
// first use.

#include "kernel/lang/option_keyargs.h"

#include <array>
#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/argform.h"
#include "kernel/core/code_chars.h"
#include "kernel/core/const_table.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/parser_service.h"
#include "kernel/lang/statement_compiler.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/core/zstate.h"

using namespace cmdno;
using namespace kwno;

// Collects what the analysis mode learns from option arguments. analysis_flags sets one flag for
// each noted keyword, and the item action raises copy_item only while it reads its argument. The
// other flags stay set until option_analysis_reset clears the whole record.
zoption_analysis option_analysis{};

// Clears the option flags and the line analysis in one call, so neither can carry findings over
// while the other starts fresh. Assigning a value-initialized record zeroes its plain fields,
// including fields added later that have no initializer of their own.
void option_analysis_reset()
{
    option_analysis = zoption_analysis{};
    line_analysis_reset();
}

namespace {

// Selects a case of the switch in keyword_rule_compile; what a and b mean depends on the action.
// The suffix _OPT marks forms that accept an empty region and compile nothing for it. Forms
// without it mostly pass the empty region on, so the called routine decides. A_LEVEL, A_NUMFORMAT,
// A_EPSF and A_SC_GROUP also skip an empty region, though their names do not show it.
enum action : uint8_t {
    A_NONE,              // no argument with this command
    // Differs from A_NONE in what the caller sees: here no_argument stays false, so the text
    // counts as an argument although no code is written for it.
    A_NOTHING,           // the text is accepted, nothing is compiled
    A_KIND,              // the region as kind a
    A_KIND_OPT,
    A_RANGE,             // range_list_compile of kind a
    A_RANGE_OPT,
    // The empty region is handed to kind_compile instead of being skipped, which is the difference
    // from A_RANGE_OPT.
    A_RANGE_NONEMPTY,    // a range list when the region is not empty, else kind a
    A_COUNT,             // value_list_count_compile of kind a
    A_COUNT_OPT,
    A_PAIR,              // args_pair_compile of kind a
    A_PAIR_OPT,
    A_TRIPLE,
    // The order in the name is the order of the attempts. The second form is read only after the
    // first has failed and its code has been taken back.
    A_KIND_OR_PAIR,      // kind a, after a failure a pair of kind b
    A_PAIR_OR_KIND,      // a pair of kind a, after a failure kind b
    A_KIND_OR_KIND,      // kind a, after a failure kind b
    A_TEXT,              // text_arg_compile: a upper-case flag, b maximum
    A_TEXT_OPT,
    // Here a is the exact count handed to value_list_retry_compile. The two forms below hand over
    // 0 instead, which leaves the count open.
    A_RETRY,             // value_list_retry_compile with exactly a coordinates
    A_RETRY_ANY,
    A_RETRY_MAX,         // any count up to a
    A_VALUELIST,         // value_list_compile with kind a
    A_VARLIST,           // var_list_compile, at most a names of kind b
    A_LITERAL_OPT,       // quoted or plain literal text, a upper-case flag
    A_LITERAL,
    // Here a is a keyword number, not an operand kind. It names the X form, and the Y form must
    // have the next number for the a + 1 step to hold.
    A_AXIS_VALUE,        // X or Y rewrites the keyword to a or a + 1
    A_AXIS_PAIR,
    A_AXIS_LETTERS,
    A_RULE_END,
    A_PEN,
    A_NUMFORMAT,
    A_VALUES_INTS_TEXT,
    A_TEXT_NUMBER,
    A_THROUGH,
    A_THROUGH_EXTGEOM,
    A_VARREF_ARG,
    A_GET_LIST,
    A_VARNAME_LIST,
    A_VARFORMAT,
    A_WITH_LIST,
    A_ASSIGN_LIST,
    // The word ALL compiles as the integer 0, other text as a value of kind T_I, and an empty
    // region as nothing.
    A_LEVEL,
    A_PARAMETER,
    A_NEAR_CONSTRUCT,
    A_JPEG,
    A_EPSF,
    A_CONSTRUCT_PROMPT,
    A_RECORDED_REF,      // kind 332, its object reference recorded in analysis mode
    // The record is made for PASTE alone; the other commands that share the row only compile the
    // list.
    A_RANGE_RECORDED,    // a range list of references, recorded in analysis mode
    A_LAYERS_CHANGE,
    A_ITEM,
    A_SC_GROUP,
    A_TO_FIRST,
};

// A rule as the table below writes it; only constant evaluation reads these
// rows, the library keeps the packed form.
struct keyrule_text {
    // When this is a number, the names of the row are ignored. The TO and INCLUDE rows use it to
    // address one particular keyword by number, for instance K_TO apart from K_TO2.
    int16_t number;        // a keyword number, or -1 to take the names
    const char* keywords;
    const char* commands;  // empty: the default row
    action act;
    // An operand kind in many rows, but also an upper-case flag, a count limit or a keyword
    // number, as the action requires. It is written as 0 where the action does not read it.
    int16_t a;
    int16_t b;
};

// These macros expand to the text itself and only label the columns of the table, so that keyword
// names and command names cannot be mistaken for each other when reading a row. They are undefined
// right after it.
#define KW(names) names
#define CM(names) names
#define ANY ""

// Order counts among the rows of one keyword: if two of them list the same command, the upper one
// wins. The default row is looked up in a second pass, so it need not come last. For example
// SELection gives no argument with PLOt, a range list of T_R with PANEL, and a T_L value with a
// command that none of its rows names. Capitals and small letters in a name follow the spelling
// used in the word tables.
constexpr keyrule_text RULE_TEXTS[] = {
    // Keywords that take no argument with any command.
    {-1, KW("ALL ARRow BEZIERs BITMAP BOTtom BWZ CFF2 CHAIN CHAINTYPE CIRcle COMPPLOT CONTinue CONVLP5 "
            "COUNTER CS DCENRISE DCENRUN DCENX DCENXY DCENY DDES2 DDES3 DELete DENDANG DENDXY DFROMX DFROMY "
            "DIMension DRISE DRUN DSTANG DTHRUX DTHRUXY DTHRUY DTOX DTOY EITHER ELCEDE EMPTY OVRASVG EXCept "
            "FILL FLAT GNC GRAPHics GROUP IMAGEs INCH LASt LAYOUT LEFt LINes LOWercase LPFLAT LPLAYOUT "
            "LPONEUP MANdatory MASk METAFILE MIDPT NICKLEFT NICKRIGHT NOECHO NOGRAPHics NOGROUP NOPACK OFF "
            "ON ORIgin OVERview PARALLEL PDF POINTSEL POINTSNAP POPUP RECT REGROUP RELAX RIGht ROTARY SN "
            "SOFTSTYLE SPLIT STRAIGHT SVG TEAROFF TERminate TEXts TOP TWOSIDED UPDate UPPercase VDS1 ARC"),
     ANY, A_NONE, 0, 0},
    {K_TO2, KW(""), ANY, A_NONE, 0, 0},
    // One value of a fixed type with every command.
    {-1, KW("BYANGLE BYLENGTH BYX BYY CENTERX CENTERY CSDIAM DIAmeter DIAMETERY DIMROUND EXPAND EXTGAP EXTLEN "
            "FINish GAPANGle LENgth OFFSET2 OURUN POIntage RADius RGBCOLOR SIZe SIZETWO SLAnt SPEed SWIDth "
            "TOX TOY WSCALE"),
     ANY, A_KIND, T_N, 0},
    {-1, KW("CLAss CMTYPE CSSUBTYPE FILENUM FILETYPE SHAPE SUBTYPE TACKTYPE TYPe WGRAIN WSIDE"), ANY, A_KIND, T_I, 0},
    {-1, KW("RULE"), ANY, A_KIND_OPT, T_I, 0},
    {-1, KW("BORDER HEADTYPE POSTYPE RDSUFFIX UNITTYPE"), ANY, A_KIND, T_J, 0},
    {-1, KW("CALCEXPr COMMENT DESC FSTYLE"), ANY, A_KIND, T_T, 0},
    {-1, KW("CONTROL1 CONTROL2 FROm"), ANY, A_KIND, T_P, 0},
    // Range lists.
    {-1, KW("LINPOI TYPes"), CM("RULETABLE"), A_NONE, 0, 0},
    {-1, KW("VALues"), CM("LAYOUT"), A_NONE, 0, 0},
    {-1, KW("POIntages"), CM("PROmpt"), A_NONE, 0, 0},
    {-1, KW("LENgths ORIents SIZes"), CM("DRAG"), A_KIND, T_N, 0},
    {-1, KW("LINLEN LINROT RADiuss SLAnts SLOTWIDTH SWIDths TEXROT TEXSIZE WIDths LINPOI VALues POIntages "
            "LENgths ORIents SIZes"),
     ANY, A_RANGE, T_N, 0},
    {-1, KW("BRIdges BRINUM CLAsses COLORS FONTTYPE GENTYPEs LINTYPE SUBTYPEs TYPes"), ANY, A_RANGE, T_I, 0},
    {-1, KW("CORners"), ANY, A_RANGE_OPT, T_I, 0},
    {-1, KW("ITEms"), ANY, A_RANGE, T_H, 0},
    {-1, KW("ABOUTLINE STARTPT"), ANY, A_RANGE, T_R, 0},
    {-1, KW("BRIINSET BRIPOS TILE"), ANY, A_COUNT, T_N, 0},
    {-1, KW("BNUMDEF"), ANY, A_COUNT_OPT, T_N, 0},
    {-1, KW("DEVICE REEMBED STYle TUNE"), ANY, A_TEXT, 1, 260},
    // Keywords whose argument depends on the command.
    {-1, KW("ABOut"), CM("DRAG"), A_COUNT_OPT, T_N, 0},
    {-1, KW("ABOut"), ANY, A_KIND, T_P, 0},
    {-1, KW("APPend GET OUTput"), CM("CLOse KEYPAD MPROmpt VARPAD"), A_NONE, 0, 0},
    {-1, KW("APPend GET OUTput"), CM("SHARPEN"), A_KIND, T_I, 0},
    {-1, KW("APPend GET OUTput"), ANY, A_TEXT, 0, 260},
    {-1, KW("AT"), CM("CHOP"), A_TRIPLE, T_N, 0},
    {-1, KW("AT"), CM("DRAG"), A_KIND_OPT, T_N, 0},
    {-1, KW("AT"), ANY, A_KIND, T_N, 0},
    {-1, KW("AXIs"), CM("DRAG"), A_KIND, T_N, 0},
    {-1, KW("AXIs"), ANY, A_AXIS_PAIR, 0, 0},
    {-1, KW("BLEnd"), CM("CHAnge"), A_NONE, 0, 0},
    {-1, KW("BLEnd"), ANY, A_KIND, T_N, 0},
    {-1, KW("BRIdge"), CM("MFOLLOW MPLOt PLOt PUNch REPlot REZoom ZOOm"), A_NONE, 0, 0},
    {-1, KW("BRIdge"), ANY, A_RULE_END, 0, 0},
    {-1, KW("BRIWIDTH NICKWIDTH"), CM("SHORTCRE"), A_KIND, T_N, 0},
    {-1, KW("BRIWIDTH NICKWIDTH"), ANY, A_RANGE, T_N, 0},
    {-1, KW("BWIDDEF"), CM("ENVELOPE"), A_PAIR_OR_KIND, T_N, T_N},
    {-1, KW("BWIDDEF"), ANY, A_COUNT_OPT, T_N, 0},
    {-1, KW("BY"), CM("KERf"), A_KIND, T_N, 0},
    {-1, KW("BY"), ANY, A_AXIS_VALUE, K_BYX, 0},
    {-1, KW("CENter CENtre"),
     CM("BDEfault DIAmeter FILEWIN FITDESIGN MPLOt NAMEADD PARAGraph PASTE PLOt RADius RECTangle REPlot REZoom "
        "TEXt ZOOm"),
     A_NONE, 0, 0},
    {-1, KW("CENter CENtre"), CM("CHAnge"), A_KIND_OPT, T_P, 0},
    {-1, KW("CENter CENtre"), ANY, A_AXIS_VALUE, K_CENTERX, 0},
    {-1, KW("CHECK"), CM("FOLlow"), A_PAIR, T_N, 0},
    {-1, KW("CHECK"), ANY, A_NONE, 0, 0},
    {-1, KW("CMYK FCMYK"), ANY, A_VALUES_INTS_TEXT, 0, 0},
    {-1, KW("COLOR"), CM("AREa COLOR DESCOLOR PARAGraph PLOt SELection STROKE VECTORise"), A_KIND, T_I, 0},
    {-1, KW("COLOR"), ANY, A_NONE, 0, 0},
    {-1, KW("CONstruct"), CM("PROmpt"), A_CONSTRUCT_PROMPT, 0, 0},
    {-1, KW("CONstruct"), ANY, A_NONE, 0, 0},
    {-1, KW("COOrd"), CM("ADJUST DRAG"), A_KIND, T_P, 0},
    {-1, KW("COOrd"), CM("ALIgn MENu"), A_RETRY, 2, 0},
    {-1, KW("COOrd"), CM("SELection"), A_KIND_OPT, T_P, 0},
    {-1, KW("COOrd"), ANY, A_NONE, 0, 0},
    {-1, KW("CORner OLD"), CM("NICKADD"), A_PAIR_OPT, T_N, 0},
    {-1, KW("CORner OLD"), ANY, A_KIND_OPT, T_J, 0},
    {-1, KW("CP"), CM("PANELUPD"), A_KIND, T_I, 0},
    {-1, KW("CP"), ANY, A_NONE, 0, 0},
    {-1, KW("DEVSIZE"), ANY, A_RETRY, 2, 0},
    {-1, KW("DIVPT"), CM("PLACEHOLD"), A_KIND, T_P, 0},
    {-1, KW("DIVPT"), ANY, A_NONE, 0, 0},
    {-1, KW("DLENGTH"), CM("PLACEHOLD"), A_PAIR, T_N, 0},
    {-1, KW("DLENGTH"), ANY, A_NONE, 0, 0},
    {-1, KW("DN"), CM("PLACEHOLD PLACEUPD"), A_KIND, T_J, 0},
    {-1, KW("DN"), ANY, A_NONE, 0, 0},
    {-1, KW("DSNHORIZ DSNVERT"), ANY, A_KIND_OPT, T_N, 0},
    {-1, KW("DXF"), ANY, A_LITERAL_OPT, 0, 0},
    {-1, KW("EMBED"), CM("DELete OPEn"), A_TEXT, 1, 260},
    {-1, KW("EMBED"), ANY, A_NONE, 0, 0},
    {-1, KW("ENDPT"), CM("ALIGNHOR ALIGNVER EXTLINE MOVEEXT MOVELASSO PASTE"), A_RANGE_RECORDED, T_R, 0},
    {-1, KW("ENDPT"), CM("PLACEHOLD"), A_KIND, T_J, 0},
    {-1, KW("ENDPT"), ANY, A_NONE, 0, 0},
    {-1, KW("EPSF"), CM("SAVe"), A_EPSF, 0, 0},
    {-1, KW("EPSF"), ANY, A_NONE, 0, 0},
    {-1, KW("EXEcute GOSUB"), CM("REStore"), A_COUNT, T_FILE, 0},
    {K_INCLUDE2, KW(""), CM("REStore"), A_COUNT, T_FILE, 0},
    {-1, KW("EXEcute GOSUB"), ANY, A_TEXT, 1, 260},
    {K_INCLUDE2, KW(""), ANY, A_TEXT, 1, 260},
    {-1, KW("EXTend"), CM("CHAnge"), A_KIND_OR_KIND, T_P, T_J},
    {-1, KW("EXTend"), CM("ADJUST ANGle ANGLEOFF ANGLEOFFC ANGLEOFFD DIAmeter DIMension DIStance MOVEEXT RADius"),
     A_KIND, T_P, 0},
    {-1, KW("EXTend"), CM("CHOP"), A_TRIPLE, T_N, 0},
    {-1, KW("EXTend"), ANY, A_NONE, 0, 0},
    {-1, KW("FCC TCC"), ANY, A_TEXT_NUMBER, 0, 0},
    {-1, KW("FCN THROARC"), ANY, A_KIND_OPT, T_R, 0},
    {-1, KW("FILe"), CM("CLOse GET PUT"), A_KIND, T_J, 0},
    {-1, KW("FILe"), CM("OPEn"), A_VARLIST, 1, VARKIND_REAL},
    {-1, KW("FILe"), CM("WSLIST"), A_NONE, 0, 0},
    {-1, KW("FILe"), ANY, A_TEXT, 1, 260},
    {-1, KW("FNAMEs INAMEs"), ANY, A_PAIR_OPT, T_N, 0},
    {-1, KW("FONt FONTTWO"), CM("DUPlicate GROUP"), A_NONE, 0, 0},
    {-1, KW("FONt FONTTWO"), CM("PLOt"), A_TEXT, 0, 260},
    {-1, KW("FONt FONTTWO"), ANY, A_PAIR_OR_KIND, T_T, T_T},
    {-1, KW("FORmat FORMAT2"), ANY, A_NUMFORMAT, 0, 0},
    {-1, KW("GAP"),
     CM("ADJUSTTAN CREASEout DOUBLEln FIXGaps HORIZVert INTSPlit MERGEINTs MERGEpts OVERUNder SHORTLns VECTARCS"),
     A_PAIR, T_N, 0},
    {-1, KW("GAP"), CM("LINCLUDE"), A_KIND_OR_PAIR, T_N, T_N},
    {-1, KW("GAP"), CM("SHORTCRE"), A_KIND_OPT, T_N, 0},
    {-1, KW("GAP"), ANY, A_KIND, T_N, 0},
    {-1, KW("HEADSIZE"), CM("PANEL PANELUPD"), A_KIND, T_N, 0},
    {-1, KW("HEADSIZE"), ANY, A_KIND, T_J, 0},
    {-1, KW("HORizontal"), CM("ADJUST DUPlicate MPLOt PLOt TRAnsform"), A_NONE, 0, 0},
    {-1, KW("HORizontal"), CM("LAYOUT"), A_KIND_OPT, T_R, 0},
    {-1, KW("HORizontal"), CM("DRAG"), A_KIND, T_N, 0},
    {-1, KW("HORizontal"), ANY, A_KIND, T_P, 0},
    {-1, KW("VERtical"), CM("ADJUST MRADio MSTEp"), A_NONE, 0, 0},
    {-1, KW("VERtical"), CM("DRAG"), A_KIND, T_N, 0},
    {-1, KW("VERtical"), ANY, A_KIND, T_P, 0},
    {K_INCLUDE, KW(""), ANY, A_VALUELIST, T_FILE, 0},
    {-1, KW("INItial"), CM("CMYKCOMP ITEm LAYOUT LPVARSET MSTEp RGBCOMP"), A_NONE, 0, 0},
    {-1, KW("INItial"), CM("SPOTCOLOR"), A_KIND, T_N, 0},
    {-1, KW("INItial"), CM("MTITle"), A_KIND_OR_KIND, T_L, T_I},
    {-1, KW("INItial"), ANY, A_KIND, T_L, 0},
    {-1, KW("ITEm"), ANY, A_ITEM, 0, 0},
    {-1, KW("ITEMREF TCN TOLine"), CM("TRIM PLOt"), A_RANGE, T_R, 0},
    {-1, KW("ITEMREF TCN TOLine"), CM("DOUBLEln"), A_RANGE_NONEMPTY, T_R, 0},
    {-1, KW("TCN"), CM("FITIMAGE"), A_RANGE, T_R, 0},
    {-1, KW("ITEMREF"), CM("PASTE"), A_RANGE, T_R, 0},
    {-1, KW("ITEMREF TCN TOLine"), ANY, A_RECORDED_REF, 0, 0},
    {-1, KW("JOIN"), CM("BLEED"), A_KIND, T_N, 0},
    {-1, KW("JOIN"), ANY, A_NONE, 0, 0},
    {-1, KW("PNG"), CM("PLACEHOLD PLACEUPD"), A_TEXT, 1, 260},
    {-1, KW("JPEG PNG TIFF"), ANY, A_JPEG, 0, 0},
    // SPLIT reads its options with BRIdge, and BLEnd, CORner and BETween take
    // REBLEND's, so KEEp takes the same argument with them.
    {-1, KW("KEEp"), CM("BRIdge INTersect KNIfe MOVELASSO OKNIFE SPLIT"), A_KIND, T_I, 0},
    // The corner commands take one or two ends to keep; a missing second end is
    // chosen by the handler.
    {-1, KW("KEEp"), CM("BETween BLEnd CHAMFER CORner REBLEND"), A_PAIR_OR_KIND, T_I, T_I},
    {-1, KW("KEEp"), CM("MATE"), A_PAIR, T_I, 0},
    {-1, KW("KEEp"), CM("SAVe"), A_KIND_OPT, T_I, 0},
    {-1, KW("KEEp"), CM("WSLIST"), A_KIND, T_N, 0},
    {-1, KW("KEEp"), ANY, A_NONE, 0, 0},
    {-1, KW("LASSO"), ANY, A_KIND, T_S, 0},
    {-1, KW("LAYERs"), CM("GEOMtool"), A_NONE, 0, 0},
    {-1, KW("LAYERs"), CM("FILEWIN"), A_COUNT, T_N, 0},
    {-1, KW("LAYERs"), CM("CHAnge"), A_LAYERS_CHANGE, 0, 0},
    {-1, KW("LAYERs"), ANY, A_VALUELIST, T_SECNAME, 0},
    {-1, KW("LEVel"), CM("VECTORise"), A_KIND, T_N, 0},
    {-1, KW("LEVel"), ANY, A_LEVEL, 0, 0},
    {-1, KW("LN"), CM("MATE SELection"), A_KIND_OPT, T_J, 0},
    {-1, KW("LN"), CM("PLACEHOLD PLACEUPD"), A_KIND, T_J, 0},
    {-1, KW("LN"), CM("BLEED"), A_COUNT, T_J, 0},
    {-1, KW("LN"), ANY, A_NONE, 0, 0},
    {-1, KW("LONG"), CM("CHAnge LTLABEL"), A_KIND, T_J, 0},
    {-1, KW("LONG"), CM("PLACEHOLD"), A_KIND, T_R, 0},
    {-1, KW("LONG"), ANY, A_NONE, 0, 0},
    {-1, KW("LOOp"), CM("BLEED PANEL"), A_COUNT, T_J, 0},
    {-1, KW("LOOp"), CM("COPy DUPlicate"), A_KIND_OPT, T_J, 0},
    {-1, KW("LOOp"), ANY, A_NONE, 0, 0},
    {-1, KW("MOVe"), CM("DOUBLEln FIXGaps"), A_KIND, T_N, 0},
    {-1, KW("MOVe"), ANY, A_NONE, 0, 0},
    {-1, KW("NEAr"), CM("CONstruct"), A_NEAR_CONSTRUCT, 0, 0},
    {-1, KW("NEAr"), CM("SHARPEN"), A_KIND, T_J, 0},
    {-1, KW("NEAr"), CM("DRAG"), A_NONE, 0, 0},
    {-1, KW("NEAr"), ANY, A_KIND, T_P, 0},
    {-1, KW("NEGate"), CM("BEGINCONG FOLLOWARC LINCLUDE SIDE"), A_NONE, 0, 0},
    {-1, KW("NEGate"), CM("DRAG"), A_NOTHING, 0, 0},
    {-1, KW("NEGate"), ANY, A_AXIS_LETTERS, 0, 0},
    {-1, KW("OFFset"), CM("BLEED PANEL"), A_COUNT, T_N, 0},
    {-1, KW("OFFset"), CM("COMPPLOT"), A_PAIR, T_N, 0},
    {-1, KW("OFFset"), CM("VARNISH"), A_KIND_OR_PAIR, T_N, T_N},
    {-1, KW("OFFset"), ANY, A_KIND, T_N, 0},
    {-1, KW("ONEUP"), CM("BRIADD BRIDEL BRIMOVE GROUP NICKADD NICKDEL NICKMOVE"), A_KIND_OPT, T_J, 0},
    {-1, KW("ONEUP"), ANY, A_KIND, T_T, 0},
    {-1, KW("OPTional"), CM("DETAIL OUTCMDEXE OUTCMDFIL OUTCMDTXT"), A_KIND, T_J, 0},
    {-1, KW("OPTional"), ANY, A_NONE, 0, 0},
    {-1, KW("ORIent"), CM("FILEWIN PLACEHOLD PLACEUPD"), A_KIND, T_I, 0},
    {-1, KW("ORIent"), CM("PANEL"), A_COUNT, T_N, 0},
    {-1, KW("ORIent"), ANY, A_KIND, T_N, 0},
    {-1, KW("PAPer"), ANY, A_RETRY_MAX, 2, 0},
    {-1, KW("PARAMeter"), ANY, A_PARAMETER, 0, 0},
    {-1, KW("PEN"), ANY, A_PEN, 0, 0},
    {-1, KW("PICKUP"), CM("PLACEHOLD"), A_KIND, T_P, 0},
    {-1, KW("PICKUP"), ANY, A_RETRY, 2, 0},
    {-1, KW("PIPe PROcess SNAmes"), ANY, A_VALUELIST, T_SECNAME, 0},
    {-1, KW("POSition"), CM("BLEED PANEL PARAGraph"), A_RETRY_ANY, 0, 0},
    {-1, KW("POSition"), CM("MOVEOVER"), A_KIND, T_T, 0},
    {-1, KW("POSition"), ANY, A_KIND, T_P, 0},
    {-1, KW("PULldown"), CM("FASTKEY"), A_KIND, T_T, 0},
    {-1, KW("PULldown"), ANY, A_NONE, 0, 0},
    {-1, KW("REPrint"), CM("GEOMtool"), A_KIND_OPT, T_J, 0},
    {-1, KW("REPrint"), ANY, A_NONE, 0, 0},
    {-1, KW("REVerse"), CM("SAVe"), A_KIND_OPT, T_J, 0},  // alone: the save takes mode 1
    {-1, KW("REVerse"), ANY, A_NONE, 0, 0},
    {-1, KW("ROTate"), CM("BEGINCONG CONGSEC LINCLUDE"), A_NONE, 0, 0},
    {-1, KW("ROTate"), CM("BLEED PANEL"), A_COUNT, T_N, 0},
    {-1, KW("ROTate"), CM("GRAIN"), A_KIND_OPT, T_N, 0},
    {-1, KW("ROTate"), ANY, A_KIND, T_N, 0},
    {-1, KW("SC"), CM("GROUP"), A_SC_GROUP, 0, 0},
    {-1, KW("SC"), ANY, A_NONE, 0, 0},
    {-1, KW("SCAle"), CM("MPLOt PLOt"), A_KIND_OPT, T_N, 0},
    {-1, KW("SCAle"), ANY, A_KIND, T_N, 0},
    {-1, KW("SECtion"), CM("INClude"), A_KIND, T_SECNAME, 0},
    {-1, KW("SECtion"), ANY, A_KIND, T_S, 0},
    {-1, KW("SELection"),
     CM("ADJUSTTAN AREa CLEar COMPPLOT CREASEout DOUBLEln FIXGaps HOLEs HORIZVert INTSPlit MERGEINTs MERGEpts "
        "MTRY OKNIFE OVERUNder PARAGraph PDUPDATE PLOt PROmpt SHORTLns VECTARCS"),
     A_NONE, 0, 0},
    {-1, KW("SELection"), CM("FASTKEY MPULLDOWN PDBUTTON PDCASCADE PDSUBMENU PULldown"), A_LITERAL, 0, 0},
    {-1, KW("SELection"), CM("GEOMtool PANEL"), A_RANGE, T_R, 0},
    {-1, KW("SELection"), ANY, A_KIND, T_L, 0},
    {-1, KW("SNAme"), ANY, A_KIND, T_SECNAME, 0},
    {-1, KW("STEp"), CM("TRACe"), A_NONE, 0, 0},
    {-1, KW("STEp"), CM("TACK"), A_COUNT, T_N, 0},
    {-1, KW("STEp"), CM("CHOP INClude NICKADD"), A_KIND_OR_PAIR, T_N, T_N},
    {-1, KW("STEp"), ANY, A_KIND, T_N, 0},
    {-1, KW("STRetch"), CM("FIXGaps"), A_KIND, T_N, 0},
    {-1, KW("STRetch"), ANY, A_KIND, T_P, 0},
    {-1, KW("STROKE"), CM("COLOR DUPlicate GROUP PLOt PROmpt PUNch SELection TRAnsform"), A_NONE, 0, 0},
    {-1, KW("STROKE"), ANY, A_KIND, T_I, 0},
    {-1, KW("TEXt"), CM("PARAGraph"), A_VARLIST, 1, VARKIND_RECORD},
    {-1, KW("TEXt"), CM("UNSave WSLIST"), A_NONE, 0, 0},
    {-1, KW("TEXt"), ANY, A_KIND, T_T, 0},
    {-1, KW("THRough"), CM("CONstruct"), A_THROUGH, 0, 0},
    {-1, KW("THRough"), CM("EXTGEOM"), A_THROUGH_EXTGEOM, 0, 0},
    {-1, KW("THRough"), ANY, A_KIND, T_P, 0},
    {-1, KW("TIMes"), CM("SHORTCRE"), A_COUNT, T_N, 0},
    {-1, KW("TIMes"), CM("INClude"), A_PAIR, T_I, 0},
    {-1, KW("TIMes"), CM("NICKADD"), A_KIND_OR_PAIR, T_I, T_I},
    {-1, KW("TIMes"), ANY, A_KIND, T_I, 0},
    {K_TO, KW(""), ANY, A_TO_FIRST, 0, 0},
    {-1, KW("TOOL"), CM("ENVELOPE"), A_COUNT, T_I, 0},
    {-1, KW("TOOL"), ANY, A_KIND, T_J, 0},
    {-1, KW("TRANSPT"), CM("MATE"), A_KIND, T_I, 0},
    {-1, KW("TRANSPT"), ANY, A_NONE, 0, 0},
    {-1, KW("VARiable"), CM("AREa CMYK STROKE"), A_VARLIST, 3, VARKIND_REAL},
    {-1, KW("VARiable"),
     CM("BLOCKPIN COLORSEQ COLORTABle CONGSEC DEFAULT HOOK IGEOMtool LAYOUT MATCHSEC PARAGraph READTABLE "
        "RULELENgth RULESTRIP RULETABLE SCANCFF2 SCANDDES SCANGET STRIP"),
     A_VARLIST, 1, VARKIND_RECORD},
    {-1, KW("VARiable"), CM("CMYKCOMP"), A_VARLIST, 18, VARKIND_REAL},
    {-1, KW("VARiable"), CM("COLOR"), A_VARLIST, 2, VARKIND_REAL},
    {-1, KW("VARiable"), CM("LOOPONEUP"), A_VARLIST, 2, VARKIND_STRING},
    {-1, KW("VARiable"), CM("PLOt SIZe"), A_VARLIST, 6, VARKIND_REAL},
    {-1, KW("VARiable"), CM("RGBCOMP"), A_VARLIST, 20, VARKIND_REAL},
    {-1, KW("VARiable"), CM("SELection"), A_VARLIST, 1, VARKIND_STRING},
    {-1, KW("VARiable"), CM("CONstruct"), A_VARREF_ARG, 0, 0},
    {-1, KW("VARiable"), CM("GETPROMPT PROmpt"), A_GET_LIST, 0, 0},
    {-1, KW("VARiable"), CM("KEYPAD VARPAD"), A_KIND, T_T, 0},
    {-1, KW("VARiable"), CM("LOOK LOOKSRULE SAVe"), A_VARNAME_LIST, 0, 0},
    {-1, KW("VARiable"), CM("MPROmpt"), A_VARFORMAT, 0, 0},
    {-1, KW("VARiable"), CM("TRACe"), A_LITERAL, 1, 0},
    {-1, KW("VARiable"), ANY, A_VARLIST, 1, VARKIND_REAL},
    {-1, KW("WIDth"), CM("ENVELOPE"), A_COUNT, T_N, 0},
    {-1, KW("WIDth"), ANY, A_KIND, T_N, 0},
    {-1, KW("WINdow"), CM("PROmpt"), A_NOTHING, 0, 0},
    {-1, KW("WINdow"), ANY, A_RETRY, 2, 0},
    {-1, KW("WITh"), CM("GEOMtool IGEOMtool"), A_ASSIGN_LIST, 0, 0},
    {-1, KW("WITh"), CM("MPLOt PLOt"), A_KIND, T_T, 0},
    {-1, KW("WITh"), ANY, A_WITH_LIST, 0, 0},
};

#undef KW
#undef CM
#undef ANY

// The packed rule: its word sets are offsets into the rules' text pool, so the
// table needs no relocation when the library loads.
struct keyrule {
    // Copied from the text row. It has done its work once KEYWORD_RULES is built, because the
    // lookup at run time goes by row index.
    int16_t number;
    // An offset into the pool, read through rule_names. The run-time lookup does not need it;
    // keyarg_wordsets_check does.
    uint16_t keywords;
    uint16_t commands;     // 0 (the empty text): the default row
    action act;
    int16_t a;
    int16_t b;
};

// Taken from the table itself, so adding a row resizes the packed rows, the command sets and the
// index together.
constexpr size_t RULE_COUNT = sizeof RULE_TEXTS / sizeof RULE_TEXTS[0];

// The text and the rows belong together: an offset in a row has meaning only in the pool beside
// it. The pool is sized by text_pool_size from the two name columns of RULE_TEXTS, so longer names
// need no change here.
struct keyrule_table {
    text_pool<text_pool_size(RULE_TEXTS, &keyrule_text::keywords, &keyrule_text::commands)> text;
    std::array<keyrule, RULE_COUNT> rows;
};

// Packs row i of RULE_TEXTS into row i of the result. This equal numbering is a rule to keep:
// KEYWORD_RULES is built from the text rows, yet its indexes are used on RULES and rule_commands.
constexpr keyrule_table rule_table_pack()
{
    keyrule_table t{};
    for (size_t i = 0; i < RULE_COUNT; ++i) {
        const keyrule_text& r = RULE_TEXTS[i];
        // The braces fill keyrule by position, so a change in the order of its fields must be
        // repeated here. Empty command text has to come back from add as offset 0, since
        // rule_is_default tests for exactly that.
        t.rows[i] = {r.number, t.text.add(r.keywords), t.text.add(r.commands), r.act, r.a, r.b};
    }
    return t;
}

constexpr keyrule_table RULE_TABLE = rule_table_pack();
// A short name for the rows inside the packed table; it refers to them and makes no second copy.
constexpr const std::array<keyrule, RULE_COUNT>& RULES = RULE_TABLE.rows;

// Turns a pool offset back into its blank-separated names. The pointer leads into a constant with
// static storage, so rule_commands may keep it for the whole run.
const char* rule_names(uint16_t offset)
{
    return RULE_TABLE.text.at(offset);
}

// The command sets of the rules, resolved when a rule is first asked about.
zwordset rule_commands[RULE_COUNT];

// Tells whether row r lists the command. Meant for rows that have commands; the caller tests
// rule_is_default first, because a default row has empty text and so no names to find.
bool rule_has_command(size_t r, int command)
{
    zwordset& set = rule_commands[r];
    // The array starts zeroed, so a null names pointer means that this row has not been asked
    // about yet. Rows whose keywords do not occur cost no work at run time.
    if (set.names == nullptr)
        set.names = rule_names(RULES[r].commands);
    return wordset_has(set, command);
}

// The rules of each keyword in table order, resolved at compile time: a rule
// goes to every keyword its names have (each once), or to its own number.
constexpr int RULES_PER_KEYWORD = 16;

// For keyword w, the first count[w] entries of index[w] are row numbers in rising order. The
// entries after them are 0, which is itself a valid row number, so a reader must stop at the count
// and not look for an end mark.
struct keyword_rules {
    int16_t index[KW_COUNT][RULES_PER_KEYWORD];
    uint8_t count[KW_COUNT];
};

// Turns the table around, from rows that name keywords to keywords that list their rows. Rows are
// visited from the top, and each is appended to the lists of its keywords, so every list keeps the
// table order that the first-match search depends on.
constexpr keyword_rules keyword_rules_pack()
{
    keyword_rules k{};
    for (size_t r = 0; r < RULE_COUNT; ++r) {
        const keyrule_text& rule = RULE_TEXTS[r];
        // One mark per keyword for the current row. Marking first and appending afterwards keeps a
        // keyword from getting the same row twice when two of the row's names lead to it.
        bool named[KW_COUNT] = {};
        if (rule.number >= 0 && rule.number < KW_COUNT)
            named[rule.number] = true;
        // A row with its own number passes an empty name list, so only the mark set above remains
        // for it.
        table_rows_named(keyword_table, KW_COUNT, rule.number >= 0 ? "" : rule.keywords,
                         [&named](int w) { named[w] = true; });
        // A list takes 16 rows at most, and further rows are left out without a message. VARiable
        // already has 15, with its default row last, so two more command rows above that default
        // would push it out of the list. Raise RULES_PER_KEYWORD before adding that many.
        for (int w = 0; w < KW_COUNT; ++w)
            if (named[w] && k.count[w] < RULES_PER_KEYWORD)
                k.index[w][k.count[w]++] = static_cast<int16_t>(r);
    }
    return k;
}

constexpr keyword_rules KEYWORD_RULES = keyword_rules_pack();

// Works on the packed form, where offset 0 stands for the empty text. A row without commands is
// therefore recognized without reading the pool.
bool rule_is_default(const keyrule& rule)
{
    return rule.commands == 0;
}

// Runs a first reading; after a failure the code it wrote is taken back and
// the second reading runs.
template <typename First, typename Second>
void with_fallback(First first, Second second)
{
    // The position has to be taken before the first reading writes anything, as it is the point
    // the undo goes back to.
    int32_t mark = icode_position();
    first();
    if (msgcode_ok())
        return;
    // Without this step the code of the failed reading would stay in front of that of the second.
    // The second reading has no fallback of its own, so its failure is the one the caller meets.
    compile_attempt_undo(mark);
    second();
}

// Notes that certain keywords occurred, and only while an analysis is running. It goes by the
// keyword as written, before an axis letter can turn BY into its X or Y form, and both spellings
// of CENter share one flag.
void analysis_flags(int keyword)
{
    if (expr_analysis.mode == 0)
        return;
    switch (keyword) {
    case K_ARC: option_analysis.arc = 1; break;
    case K_BY: option_analysis.by = 1; break;
    case K_CENTER:
    case K_CENTRE: option_analysis.center = 1; break;
    case K_CP: option_analysis.cp = 1; break;
    case K_MOVE: option_analysis.move = 1; break;
    case K_TO: option_analysis.to = 1; break;
    default: break;
    }
}

}  // namespace

// Checks the spelling of the table: returns the first name that resolves to no keyword or command,
// or an empty text when all are found. This is needed because a misspelt name raises no error of
// its own; its row would simply not apply. A name found lies in a static buffer that the next call
// overwrites.
const char* keyarg_wordsets_check()
{
    for (const keyrule& rule : RULES) {
        // The second member tells the resolver which word table to use, true for keywords and
        // false for commands. The loop below copies it into the one-word set, so each name is
        // looked up in the table of its own column.
        const zwordset sets[2] = {{rule_names(rule.keywords), true, false, {}},
                                  {rule_names(rule.commands), false, false, {}}};
        for (const zwordset* set = sets; set != sets + 2; ++set) {
            // Resolving a name that the table does not hold leaves no bit set;
            // each name is checked on its own.
            const char* p = set->names;
            // Walks over the blank-separated words: p stops at the start of a word and q just
            // behind its end. With \"ARc BY\" the first pass gives p at 0 and q at 2 or wherever
            // the blank stands, and the next pass starts from that blank.
            while (*p) {
                while (*p == ' ')
                    ++p;
                const char* q = p;
                while (*q && *q != ' ')
                    ++q;
                // Blanks at the end of the text leave q equal to p; that is no word and is
                // skipped.
                if (q > p) {
                    static char word[16];
                    // The buffer holds 15 characters and the closing zero, so a longer name would
                    // be cut to its first 15 before the lookup.
                    size_t n = static_cast<size_t>(q - p) < 15 ? static_cast<size_t>(q - p) : 15;
                    std::memcpy(word, p, n);
                    word[n] = '\0';
                    // A new set for each word makes the resolver start afresh and keeps the other
                    // names of the row from hiding one that is not found.
                    zwordset one{word, set->keywords, false, {}};
                    bool any = false;
                    // One bound serves both columns: command numbers run from 0 to 376, keyword
                    // numbers only to 290.
                    for (int i = 0; i < 377 && !any; ++i)
                        any = wordset_has(one, i);
                    if (!any)
                        return word;
                }
                p = q;
            }
        }
    }
    return "";
}

// Compiles the argument text from start to end for one option keyword of the current command. It
// picks the keyword's rule, then its action calls the matching compile routine. Errors are
// reported through the message code, not a return value, so the caller has to test that.
// token_keyword comes back unchanged unless an axis letter selected another keyword, and
// no_argument tells that the keyword takes no argument here.
void keyword_rule_compile(int keyword, int start, int end, int* token_keyword, bool* no_argument)
{
    zstate_rec* z = zstate;
    *token_keyword = keyword;
    *no_argument = false;
    // Has to come before the flags and the lookup, since the number is used as an array index
    // below. A number outside the table is treated as a keyword without argument.
    if (keyword < 0 || keyword >= KW_COUNT) {
        *no_argument = true;
        return;
    }
    // Runs before a rule is chosen, so the keyword is noted even when it takes no argument or its
    // argument fails to compile.
    analysis_flags(keyword);
    int command = z->command;
    const keyrule* rule = nullptr;
    const int rule_count = KEYWORD_RULES.count[keyword];
    const int16_t* rule_index = KEYWORD_RULES.index[keyword];
    // First pass: only rows that list commands, in table order. For AT with CHOP it stops at the
    // triple row, and the default row with its single T_N value is not considered.
    for (int i = 0; i < rule_count && rule == nullptr; ++i) {
        const size_t r = static_cast<size_t>(rule_index[i]);
        if (!rule_is_default(RULES[r]) && rule_has_command(r, command))
            rule = &RULES[r];
    }
    // Second pass, with effect only when no row named the command. For AT with a command other
    // than CHOP and DRAG it finds the default row, a single T_N value.
    for (int i = 0; i < rule_count && rule == nullptr; ++i) {
        const keyrule& r = RULES[static_cast<size_t>(rule_index[i])];
        if (rule_is_default(r))
            rule = &r;
    }
    // Reached when the keyword has no rows, or when its rows are all tied to other commands and no
    // default exists.
    if (rule == nullptr) {
        *no_argument = true;
        return;
    }
    // Both ends belong to the region, so start equal to end is one character, and only start
    // beyond end means that nothing was written.
    bool empty = start > end;
    int a = rule->a;
    int b = rule->b;
    // Receives the number of values from the counting routines. The plain count actions ignore it;
    // the actions with limits test it after the call.
    int count = 0;
    switch (rule->act) {
    case A_NONE:
        *no_argument = true;
        return;
    case A_NOTHING:
        return;
    case A_KIND:
        kind_compile(start, end, a);
        return;
    case A_KIND_OPT:
        if (!empty)
            kind_compile(start, end, a);
        return;
    case A_RANGE:
        range_list_compile(start, end, a);
        return;
    case A_RANGE_OPT:
        if (!empty)
            range_list_compile(start, end, a);
        return;
    case A_RANGE_NONEMPTY:
        if (!empty)
            range_list_compile(start, end, a);
        else
            kind_compile(start, end, a);
        return;
    case A_COUNT:
        // The count itself is not checked here, so this action sets no limit on the number of
        // values.
        value_list_count_compile(start, end, a, &count);
        return;
    case A_COUNT_OPT:
        if (!empty)
            value_list_count_compile(start, end, a, &count);
        return;
    case A_PAIR:
        args_pair_compile(start, end, a);
        return;
    case A_PAIR_OPT:
        if (!empty)
            args_pair_compile(start, end, a);
        return;
    case A_TRIPLE:
        args_triple_compile(start, end, a);
        return;
    case A_KIND_OR_PAIR:
        with_fallback([&] { kind_compile(start, end, a); }, [&] { args_pair_compile(start, end, b); });
        return;
    case A_PAIR_OR_KIND:
        with_fallback([&] { args_pair_compile(start, end, a); }, [&] { kind_compile(start, end, b); });
        return;
    case A_KIND_OR_KIND:
        with_fallback([&] { kind_compile(start, end, a); }, [&] { kind_compile(start, end, b); });
        return;
    case A_TEXT:
        text_arg_compile(start, end, a != 0, b);
        return;
    case A_TEXT_OPT:
        if (!empty)
            text_arg_compile(start, end, a != 0, b);
        return;
    case A_RETRY:
        value_list_retry_compile(start, end, a, &count);
        return;
    case A_RETRY_ANY:
        value_list_retry_compile(start, end, 0, &count);
        return;
    case A_RETRY_MAX:
        // The count is left open in the call and checked afterwards, so too many values get their
        // own message. With a = 2, as for PAPer, one or two values pass this test and three give
        // UIDSUR.
        value_list_retry_compile(start, end, 0, &count);
        if (msgcode_ok() && count > a)
            cmd_fail("UIDSUR", end);
        return;
    case A_VALUELIST:
        value_list_compile(start, end, a);
        return;
    case A_VARLIST:
        var_list_compile(start, end, a, b);
        return;
    case A_LITERAL_OPT:
        if (!empty)
            icode_emit_quoted(start, end, a != 0);
        return;
    case A_LITERAL:
        icode_emit_quoted(start, end, a != 0);
        return;
    case A_AXIS_VALUE: {
        // The start value -1 means that no axis was reported; the keyword then stays as it was
        // passed in. For BY, where a is K_BYX, the letter X gives K_BYX and the letter Y the
        // number after it.
        int axis = -1;
        axis_value_compile(start, end, a, &axis);
        if (axis >= 0)
            *token_keyword = axis;
        return;
    }
    case A_AXIS_PAIR:
        axis_pair_compile(start, end);
        return;
    case A_AXIS_LETTERS:
        axis_letters_compile(start, end);
        return;
    case A_RULE_END:
        rule_end_compile(start, end);
        return;
    case A_PEN:
        pen_args_compile(start, end);
        return;
    case A_NUMFORMAT:
        if (!empty)
            numformat_compile(start, end);
        return;
    case A_VALUES_INTS_TEXT:
        values_ints_text_compile(start, end);
        return;
    case A_TEXT_NUMBER:
        text_number_compile(start, end);
        return;
    case A_THROUGH:
        through_args_compile(start, end);
        return;
    case A_THROUGH_EXTGEOM:
        // Exactly four values select the four-value form. Any other count, wrong ones included,
        // goes to the ordinary form, which then has to deal with it.
        if (value_count(start, end) == 4)
            through4_args_compile(start, end);
        else
            through_args_compile(start, end);
        return;
    case A_VARREF_ARG:
        varref_arg_compile(start, end);
        return;
    case A_GET_LIST:
        get_list_compile(start, end);
        return;
    case A_VARNAME_LIST:
        varname_list_compile(start, end);
        return;
    case A_VARFORMAT:
        varformat_compile(start, end);
        return;
    case A_WITH_LIST:
        with_list_compile(start, end);
        return;
    case A_ASSIGN_LIST:
        assign_list_compile(start, end);
        return;
    case A_LEVEL:
        // Tested first so that a bare LEVel compiles nothing, not even the 0 that stands for ALL.
        if (empty)
            return;
        if (keyword_match(start, end, "ALL       "))
            icode_emit_int(0);
        else
            kind_compile(start, end, T_I);
        return;
    case A_PARAMETER: {
        value_list_count_compile(start, end, T_N, &count);
        // The count is worth testing only when the list compiled; leaving here also keeps the
        // first error from being followed by a second one about the count.
        if (!msgcode_ok())
            return;
        // ENVELOPE takes its values in groups of five: 4 values give UIDMIS, 7 give UIDAGN, and 5
        // or 10 pass. Testing for fewer than five first also catches 0, which the remainder test
        // alone would let through.
        if (command == C_ENVELOPE) {
            if (count < 5)
                cmd_fail("UIDMIS", end);
            else if (count % 5 != 0)
                cmd_fail("UIDAGN", end);
        } else if (count < 6) {
            // Other commands need at least six values and have no upper limit here.
            cmd_fail("UIDMIS", end);
        }
        return;
    }
    case A_NEAR_CONSTRUCT:
        value_list_retry_compile(start, end, 0, &count);
        if (!msgcode_ok())
            return;
        // Two or three coordinates are accepted. Both messages point just behind the region, at
        // end + 1.
        if (count < 2)
            cmd_fail("UIDMIS", end + 1);
        else if (count > 3)
            cmd_fail("UIDSUR", end + 1);
        return;
    case A_JPEG:
        value_list_count_compile(start, end, T_N, &count);
        // At least two values are required. For an empty region end lies before start, so the
        // message is placed at start instead.
        if (msgcode_ok() && count < 2)
            cmd_fail("UIDMIS", end < start ? start : end);
        return;
    case A_EPSF:
        if (empty)
            return;
        // A single T_J value is tried first, then a pair of T_N values. A bare EPSF has already
        // returned above without code.
        with_fallback([&] { kind_compile(start, end, T_J); }, [&] { args_pair_compile(start, end, T_N); });
        return;
    case A_CONSTRUCT_PROMPT:
        *no_argument = true;
        // The only action that reports no argument and may still write code: a bare CONstruct
        // leaves a 0 behind, while text in the region is not compiled here.
        if (empty)
            icode_emit_int(0);
        return;
    case A_RECORDED_REF:
        kind_compile(start, end, T_R);
        // The reference is recorded only after it has compiled without error, so the analysis does
        // not pick up text that is no valid reference.
        if (msgcode_ok() && expr_analysis.mode != 0)
            objref_record(keyword, start, end);
        return;
    case A_RANGE_RECORDED:
        range_list_compile(start, end, T_R);
        // The row also serves ALIGNHOR, ALIGNVER, EXTLINE, MOVEEXT and MOVELASSO. For those the
        // list is compiled in the same way, but the test on the command keeps it out of the
        // record.
        if (msgcode_ok() && expr_analysis.mode != 0 && command == C_PASTE)
            objref_record(keyword, start, end);
        return;
    case A_LAYERS_CHANGE:
        // Reads the region as a list of T_SECNAME values first and as numbers only if that fails.
        // Any count of numbers is accepted, as the count is not looked at.
        with_fallback([&] { value_list_compile(start, end, T_SECNAME); },
                      [&] { value_list_count_compile(start, end, T_N, &count); });
        return;
    case A_ITEM: {
        bool copy = command == C_COPYC || command == C_COPYD;
        // Set before the argument is read and cleared after it, so the flag covers both readings
        // of the fallback and nothing else. It is cleared after a failure too, because the message
        // code does not cut the case short.
        if (copy && expr_analysis.mode != 0)
            option_analysis.copy_item = 1;
        with_fallback([&] { kind_compile(start, end, T_H); }, [&] { args_pair_compile(start, end, T_H); });
        if (copy)
            option_analysis.copy_item = 0;
        return;
    }
    case A_SC_GROUP:
        if (!empty)
            kind_compile(start, end, T_J);
        return;
    case A_TO_FIRST:
        // The argument of TO depends on where it stands. In a keyword statement an axis letter
        // rewrites the keyword, X to K_TOX and Y to the next number. FOLlow takes a list with an
        // open count, and other commands take one T_P value.
        if (command == C_KEYWORD_STATEMENT) {
            int axis = -1;
            axis_value_compile(start, end, K_TOX, &axis);
            if (axis >= 0)
                *token_keyword = axis;
        } else if (command == C_FOLLOW) {
            value_list_retry_compile(start, end, 0, &count);
        } else {
            kind_compile(start, end, T_P);
        }
        return;
    }
}
