// Operand typing: expr_typecheck checks a parsed tree against the type its
// context expects and rewrites it in place (fixed arguments out of the list
// chain, leaf words into typed operands, conversion nodes where a number or a
// text serves another type). The tables of builtin signatures, system values,
// system texts and screen attributes are here.

#include "kernel/lang/operand_types.h"

#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/brackets.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/core/numfmt.h"
#include "kernel/lang/option_parser.h"
#include "kernel/lang/parser_service.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"

// Types expression trees by recursive descent. expr_typecheck sends named builtins to check_call,
// which picks a checker by the form in the signature table, and sends words to expr_leaf_type;
// operators type their own operands, and the node's result is then converted or refused. Errors
// travel in zstate as a message code and a column, not as return values, so each further step runs
// only while msgcode_ok() holds, and a second reading must clear the code first. Nodes that pass
// may also leave spans and numbers in expr_analysis, depending on the modes set there.
zexpr_analysis expr_analysis = {};

namespace {

// Signature of every builtin and operator, by builtin number.
constexpr builtin_signature SIGNATURES[BUILTIN_COUNT] = {
    /*   0 ABSolute   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*   1 ALIGNOSCAL */ {T_P, SIG_FIXED, 5, 5, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPPPP"},
    /*   2 ANCHOR     */ {T_P, SIG_ANCHOR, 3, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PNNN"},
    /*   3 ANCHORREF  */ {T_T, SIG_FRONT_LAST, 2, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, "RP"},
    /*   4 ANGle      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PP"},
    /*   5 ANGLEREF   */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*   6 ARCCos     */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*   7 ARCREF     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*   8 ARCSin     */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*   9 ARCTan     */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*  10 ARCTHRO    */ {T_N, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPP"},
    /*  11 AREAM      */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*  12 AREAUNIT   */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NI"},
    /*  13 AT         */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  14 BCASE      */ {T_L, SIG_ALL, 3, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "L"},
    /*  15 BLKBRDSIZX */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  16 BLKBRDSIZY */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  17 BLKCCOUNT  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  18 BLKCNAME   */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  19 BLKCNCOUNT */ {T_N, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  20 BLKFRMSIZE */ {T_P, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  21 BLKGRDBANG */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  22 BLKGRDBID  */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  23 BLKGRDBRAD */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  24 BLKGRDCNT  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  25 BLKGRDEND  */ {T_P, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "III"},
    /*  26 BLKGRDLINE */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  27 BLKGRDNREQ */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  28 BLKGRDNUMB */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  29 BLKGRDPOS  */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  30 BLKGRDSLEN */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  31 BLKGRDST   */ {T_P, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "III"},
    /*  32 BLKGRDTLEN */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  33 BLKGRDWID  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  34 BOARDAREA  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  35 BOARDWT    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  36 BRIdges    */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  37 BRIPOS     */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RI"},
    /*  38 BSTRing    */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /*  39 BUNITS     */ {T_L, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "LL"},
    /*  40 CALCEXPr   */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  41 CASE       */ {T_N, SIG_GROUPS, 3, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "NLN"},
    /*  42 CCNAME     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  43 CCTYPE     */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  44 CENter     */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  45 CENtre     */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  46 CHR        */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  47 CINTERsect */ {T_P, SIG_INTERSECT, 2, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "K"},
    /*  48 CLAss      */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  49 COLORBLOCK */ {T_T, SIG_ALL, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*  50 COMpare    */ {T_L, SIG_ALL, 2, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_COUNT, "T"},
    /*  51 CONextend  */ {T_K, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  52 CONNORMal  */ {T_K, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RP"},
    /*  53 CONTAN     */ {T_K, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RP"},
    /*  54 CONTROL1   */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  55 CONTROL2   */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  56 CONVUNITS  */ {T_T, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "IIIT"},
    /*  57 CONX       */ {T_K, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  58 CONY       */ {T_K, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  59 COOrd      */ {T_P, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  60 CORner     */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  61 COS        */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*  62 COSTBOARD  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  63 COSTC      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  64 COSTC1000  */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  65 COSTDIE    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  66 COSTDIEC   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  67 COSTHOUR   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  68 COSTINK    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  69 COSTITEMS  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  70 COSTPRINT  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  71 COSTSHEET  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  72 COSTSHT    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  73 COSTTOT    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  74 COTAN      */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /*  75 CSRADAT    */ {T_N, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPNN"},
    /*  76 CUMEVAL    */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  77 DATECONV   */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TII"},
    /*  78 DBDIR      */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TTT"},
    /*  79 DBDSGNNAM  */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  80 DBENTGET   */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_DBENTITY, SIG_EMIT_TOKEN, "sTW"},
    /*  81 DBGET      */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_DBFIELD, SIG_EMIT_TOKEN, "sW"},
    /*  82 DBGETATT   */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TI"},
    /*  83 DBGETREV   */ {T_T, SIG_FIXED, 2, 3, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "WII"},
    /*  84 DBGETUSR   */ {T_T, SIG_FIXED, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /*  85 DBPROJ     */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_DBFIELD, SIG_EMIT_TOKEN, "sW"},
    /*  86 DBSLSPNAM  */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  87 DCA        */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /*  88 DESC       */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  89 DESVAR     */ {T_N, SIG_WORD1, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /*  90 DIStance   */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PP"},
    /*  91 DIVide     */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RN"},
    /*  92 DIVNEAR    */ {T_T, SIG_DIVNEAR, 1, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  93 DIVPlot    */ {T_T, SIG_DIVNEAR, 1, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  94 END        */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  95 EOF        */ {T_L, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /*  96 EXPAND     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  97 FILEEXISTs */ {T_L, SIG_FILEWORD, 1, 2, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "T"},
    /*  98 FILENAMe   */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /*  99 FILENEG    */ {T_L, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 100 FILENUM    */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 101 FILEPOS    */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 102 FILEROT    */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 103 FILESCAle  */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 104 FINish     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 105 FORmat     */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 106 FSTring    */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 107 FSTRINGS   */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 108 FWOrd      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 109 FWORDS     */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 110 HANDLE     */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TI"},
    /* 111 HANDLE1    */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TI"},
    /* 112 HANDLEPT   */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RI"},
    /* 113 HASH       */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TI"},
    /* 114 HTLINE     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 115 HTNAME     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 116 IMAGETYPE  */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 117 INCH       */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 118 INCLUDE    */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 119 INCREF     */ {T_T, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 120 INKCOSTWT  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 121 INKCOVER   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 122 INKNAME    */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 123 INKNCOST   */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 124 INKTOTWT   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 125 INKWT      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 126 INSIDE     */ {T_N, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 127 INTeger    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 128 INTERsect  */ {T_P, SIG_INTERSECT, 2, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "R"},
    /* 129 INTOFFSET  */ {T_P, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RRNN"},
    /* 130 INTSYSVAR  */ {T_T, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 131 INUMBER    */ {T_N, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 132 ISECADDR   */ {T_T, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 133 ISECNAME   */ {T_T, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 134 ITEm       */ {T_N, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 135 ITEMC1000  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 136 ITEMCOST   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 137 ITEMDEL    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 138 ITEMEXISTs */ {T_L, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 139 ITEMNAME   */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 140 ITEMORD    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 141 ITEMREFs   */ {T_T, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 142 ITEMTYPE   */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 143 ITEMYIELD  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 144 JUStify    */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 145 LAYEREXIST */ {T_N, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 146 LENgth     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 147 LENOFF     */ {T_P, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NNNN"},
    /* 148 LENTYPE    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 149 LENUNIT    */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NI"},
    /* 150 LENXORD    */ {T_P, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NNPN"},
    /* 151 LENYORD    */ {T_P, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NNPN"},
    /* 152 LIBRARY    */ {T_N, SIG_LIBRARY, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TEXTS_COUNT, ""},
    /* 153 LINECon    */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 154 LINEPcon   */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 155 LINESTEP   */ {T_N, SIG_ALL, 2, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 156 LOWERcase  */ {T_T, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 157 LTCOST     */ {T_N, SIG_FIXED, 1, 2, 0, 2, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 158 LTHEIGHT   */ {T_N, SIG_FIXED, 1, 2, 0, 2, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 159 LTLENGTH   */ {T_N, SIG_FIXED, 1, 2, 0, 2, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 160 LTLINE     */ {T_T, SIG_FIXED, 1, 2, 0, 2, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 161 LTNAME     */ {T_T, SIG_FIXED, 1, 2, 0, 2, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 162 MAXimum    */ {T_N, SIG_ALL, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 163 MIDOFFSET  */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RN"},
    /* 164 MIDPT      */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 165 MINimum    */ {T_N, SIG_ALL, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 166 MINIT      */ {T_L, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 167 MINMAX     */ {T_N, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NNN"},
    /* 168 MKRC       */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 169 MKRS       */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 170 MKRT       */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 171 MM         */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 172 MOD        */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 173 MODIFY     */ {T_N, SIG_GROUPS, 4, SIG_ANY, 3, -1, SEL_NONE, SIG_EMIT_COUNT, "NLJN"},
    /* 174 MODTIME    */ {T_T, SIG_FIXED, 1, 2, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "TI"},
    /* 175 MTEXT      */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 176 NCUMES     */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 177 NEARPlot   */ {T_T, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 178 NEXt       */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 179 NEXTINC    */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 180 NEXTNUM    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 181 NICKPOS    */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "RI"},
    /* 182 NTHNICKN   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 183 NTHNICKW   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 184 NUMber     */ {T_N, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 185 NUMBERUP   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 186 NUMITEMS   */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 187 NUMSHEETS  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 188 NUMTEXT    */ {T_T, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NIII"},
    /* 189 NUP        */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 190 OFFset     */ {T_N, SIG_FRONT_LAST, 2, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, "PR"},
    /* 191 OFFSET2    */ {T_N, SIG_FRONT_LAST, 2, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, "PR"},
    /* 192 ORIent     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 193 OURUNPT    */ {T_P, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPNN"},
    /* 194 PACk       */ {T_T, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 195 PFITPOS    */ {T_P, SIG_ALL, 13, 13, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 196 PFITSCALE  */ {T_N, SIG_ALL, 10, 10, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 197 POIntage   */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 198 POSition   */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 199 POWer      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 200 PRINTID    */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 201 PROJBOM    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 202 PROJBOMSUM */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "T"},
    /* 203 PROJBOMT   */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 204 PROJLEN    */ {T_N, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPN"},
    /* 205 PROJRAD    */ {T_N, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPN"},
    /* 206 PVAR       */ {T_N, SIG_WORD1, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 207 RADBUTEXT  */ {T_T, SIG_NOCHECK, 0, SIG_ANY, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 208 RADIAL     */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_SIDE, SIG_EMIT_TOKEN, "Rs"},
    /* 209 RADius     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 210 REGDIR     */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 211 REPVAR     */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TTT"},
    /* 212 ROUnd      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 213 ROUNDDown  */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 214 ROUNDUp    */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 215 RSTring    */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TTT"},
    /* 216 RTLINE     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 217 RTNAME     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 218 RULELEN    */ {T_N, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 219 RULELENQ   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 220 RUNLENGTH  */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 221 RUNSPD     */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 222 RUNSPEED   */ {T_N, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NNN"},
    /* 223 RUNTIME    */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "II"},
    /* 224 RUNWASTE   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 225 RVSTring   */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TTT"},
    /* 226 RWORD      */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TTT"},
    /* 227 SCALE3PTS  */ {T_N, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPP"},
    /* 228 SCATPT     */ {T_N, SIG_FIXED, 4, 4, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PPNP"},
    /* 229 SCCOUNT    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 230 SCNAME     */ {T_T, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 231 SCNCOUNT   */ {T_N, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 232 SECADDR    */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 233 SECEXISTs  */ {T_L, SIG_SECEXISTS, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 234 SECtion    */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 235 SHTSIZEX   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 236 SHTSIZEY   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 237 SIN        */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 238 SIZe       */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 239 SLAnt      */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 240 SLEngth    */ {T_N, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 241 SPEEDSTEP  */ {T_N, SIG_ALL, 2, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 242 SQRT       */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 243 STArt      */ {T_P, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 244 STEp       */ {T_N, SIG_ALL, 2, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 245 STEPI      */ {T_N, SIG_ALL, 2, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 246 STEPM      */ {T_N, SIG_ALL, 2, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 247 STEPUP     */ {T_N, SIG_ALL, 2, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 248 STRing     */ {T_T, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 249 STRIPPT    */ {T_P, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PWN"},
    /* 250 STROKE     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 251 SUBstring  */ {T_T, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TII"},
    /* 252 SUBTYPE    */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 253 SWIDTH     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 254 TABLE      */ {T_N, SIG_ALL, 4, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 255 TABLE2     */ {T_N, SIG_ALL, 8, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_COUNT, "N"},
    /* 256 TAN        */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "N"},
    /* 257 TCASE      */ {T_T, SIG_GROUPS_LAST, 3, SIG_ANY, 2, -1, SEL_NONE, SIG_EMIT_COUNT, "LTT"},
    /* 258 TCOMPare   */ {T_L, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 259 TEXt       */ {T_T, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 260 TEXT2Coord */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 261 TEXTCoord  */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 262 TEXTSIZE   */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 263 TLIBRARY   */ {T_T, SIG_LIBRARY, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TEXTS_COUNT, ""},
    /* 264 TUNITS     */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 265 TYPe       */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 266 UNITS      */ {T_N, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 267 UPPBLEN    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 268 UPPercase  */ {T_T, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 269 VALue      */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 270 VAREXISTs  */ {T_L, SIG_WORD1, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 271 VARUSED    */ {T_L, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 272 VARUSEDC   */ {T_L, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TT"},
    /* 273 VARUSEDL   */ {T_L, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 274 VECADD     */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PP"},
    /* 275 VECBYANG   */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NN"},
    /* 276 VECROTATE  */ {T_P, SIG_FIXED, 3, 3, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NIP"},
    /* 277 VECSCALE   */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "NP"},
    /* 278 VECSUB     */ {T_P, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "PP"},
    /* 279 VERSION    */ {T_T, SIG_FORM_T1, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 280 WASTEMKRY  */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 281 WASTESHT   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 282 WASTESO    */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 283 WASTETOT   */ {T_N, SIG_FIXED, 1, 1, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "I"},
    /* 284 WBOTtom    */ {T_N, SIG_FILEWORD, 1, 2, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 285 WIDth      */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 286 WLEFt      */ {T_N, SIG_FILEWORD, 1, 2, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 287 WORD       */ {T_T, SIG_FIXED, 2, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, "TI"},
    /* 288 WRIGht     */ {T_N, SIG_FILEWORD, 1, 2, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 289 WRITEABLE  */ {T_L, SIG_FORM_T, 1, SIG_ANY, 1, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 290 WSCALE     */ {T_N, SIG_FORM_R, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 291 WTOP       */ {T_N, SIG_FILEWORD, 1, 2, 0, 0, SEL_NONE, SIG_EMIT_TOKEN, "W"},
    /* 292 XORD       */ {T_N, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 293 YORD       */ {T_N, SIG_FORM_P, 1, 2, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 294 (blank)    */ {T_NONE, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 295 (blank)    */ {T_NONE, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 296 (blank)    */ {T_NONE, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 297 TCONcat    */ {T_T, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 298 OR         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 299 AND        */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 300 NOT        */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 301 EQ         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 302 NE         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 303 LT         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 304 LE         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 305 GT         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 306 GE         */ {T_L, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 307 TEXTVAL1   */ {T_T, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 308 TEXTVAL    */ {T_T, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 309 TEXTWID    */ {T_T, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 310 ADD        */ {T_N, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 311 SUB        */ {T_N, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 312 MULt       */ {T_N, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 313 DIV        */ {T_N, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 314 UADD       */ {T_N, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 315 USUB       */ {T_N, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 316 TEXTIREF   */ {T_NONE, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
    /* 317 CONCATINT  */ {T_NONE, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""},
};

// System values, written "#" and the name, numbered from 1.
constexpr char SYSVALUE_NAMES[][11] = {
    "X         ", "Y         ", "A         ", "L         ", "C         ", "I         ",
    "M         ", "SCRoll    ", "SCAle     ", "SIZe      ", "FOLlow    ", "LTYPe     ",
    "LPOIntage ", "BTYPe     ", "ORIent    ", "SLAnt     ", "CTYPe     ", "CWIDth    ",
    "CLENgth   ", "SELection ", "ACCept    ", "CANcel    ", "OVErview  ", "NEXt      ",
    "PREvious  ", "RESet     ", "REInit    ", "NPARameter", "PID       ", "NOTINIT   ",
    "ELINE     ", "EPOS      ", "ALIgned   ", "VERsion   ", "REZOOM    ", "MDISPLAY  ",
    "BITMAPPED ", "TEXTSIZE  ", "ZOOMSCALE ", "NSELected ", "NSELGERROR", "NSELDERROR",
    "I1UP      ", "ITEM      ", "DELIM     ", "FOLLOWANG ", "XPENDING  ", "LPVARNEXE ",
    "TERMKEY   ", "NUNDO     ", "NREDO     ", "MOUSEMOD  ", "SEED      ", "DKNIFE    ",
    "DEFAULT   ", "DBIMGtype ", "ANOMCOUNT ", "ANOMSEL   ", "ANOMALL   ", "SCUT      ",
    "SPCUT     ", "SCREASE   ", "SXCREASE  ", "SPEN1     ", "SPEN2     ", "SPEN3     ",
    "SPEN4     ", "SRCUT     ", "SRCREASE  ", "SRXCREASE ", "SCCUT     ", "SCROUT    ",
    "SCROUT2   ", "SCPEN     ", "LASER1    ", "LASER2    ", "LASER3    ", "LASER4    ",
    "LASER5    ", "LASER6    ", "LASER7    ", "LASER8    ", "LASER9    ", "LASER10   ",
    "LASER11   ", "LASER12   ", "LASER13   ", "LASER14   ", "LASER15   ", "LASER16   ",
    "LASER17   ", "LASER18   ", "LASER19   ", "LASER20   ", "FLINETYPE ", "FLINEPOI  ",
    "FLINELEN  ", "FLINERAD  ", "FLINEAT   ", "FLINEFIN  ", "OUTSCALE  ", "LPEMULATE ",
    "SHTSIZEX  ", "SHTSIZEY  ", "SHTSIZEWG ", "SHTSIZEXG ", "CUTSIZEX  ", "CUTSIZEY  ",
    "MANSIZEX  ", "MANSIZEY  ", "MANSIZEWG ", "MANSIZEXG ", "AREA      ", "AREAH     ",
    "RUN       ", "NUPD      ", "NUPP      ", "NUP       ", "MKRT      ", "MKRTA     ",
    "BRDWTG    ", "BRDWTLBS  ", "BRDCSTM   ", "BRDCSTFT  ", "BRDCSTKG  ", "BRDCSTLBS ",
    "WEIGHTKG  ", "WEIGHTLBS ", "ITEMORD   ", "ITEMDEL   ", "NCOLOR    ", "ITEMSCRAP ",
    "LBSKG     ", "KGSSTON   ", "KGSLTON   ", "SQMSQFT   ", "LBSFTGM   ", "CWIDTHWG  ",
    "CWIDTHXG  ", "RUNTIME   ", "APERTUREX ", "APERTUREY ", "SHTTRIML  ", "SHTTRIMR  ",
    "SHTTRIMT  ", "SHTTRIMB  ", "DIESIZEX  ", "DIESIZEY  ", "LOWSIZEX  ", "LOWSIZEY  ",
    "UPPSIZEX  ", "UPPSIZEY  ", "FWSSIZEX  ", "FWSSIZEY  ", "CBSIZEX   ", "CBSIZEY   ",
    "WASTEBLK  ", "WASTEHBLK ", "WASTESHT  ", "WASTEHSHT ", "LENRULE   ", "LENRULEXP ",
    "LENCHOP   ", "LENSTRIP  ", "DIEBLEN   ", "BRLEN     ", "LOWBLEN   ", "FWSBLEN   ",
    "CBLEN     ", "NDESIGNS  ", "NITEMS    ", "NDESIGNSA ", "NITEMSA   ", "NCROSS    ",
    "NBACK     ", "GUTTERX   ", "GUTTERY   ", "NINKS     ", "NQUANTITY ", "NCC       ",
    "NPPRESSCC ", "NDPRESSCC ", "NITEM1CC  ", "FWSCALE   ", "FWYSCALE  ", "MSIZE     ",
    "SIZE40    ", "PICKUPX   ", "PICKUPY   ", "PUTDOWNX  ", "PUTDOWNY  ", "PICKUPANG ",
    "PICKUPSX  ", "PICKUPSY  ", "VERLS     ",
};
// Taken from the table itself, so the search in sysvalue_find covers every row.
constexpr int SYSVALUE_COUNT = sizeof SYSVALUE_NAMES / sizeof SYSVALUE_NAMES[0];

// System texts, written "#", the name and "$", numbered from 1.
constexpr char SYSTEXT_NAMES[][11] = {
    "Section   ", "Error     ", "Message   ", "Workspace ", "Date      ", "Time      ",
    "SYStem    ", "TERminal  ", "STYle     ", "PLOtters  ", "SEArch    ", "FORmat    ",
    "JUStify   ", "BFORmat   ", "OPTBRIdge ", "OPTFOLlow ", "OPTCP     ", "OPTORIgin ",
    "OPTCURsor ", "OPTCOMp   ", "OPTSEEd   ", "OPTBEEp   ", "PUNch     ", "PROcess   ",
    "PATh      ", "OPTMPLOt  ", "EFILE     ", "CONsole   ", "ELINE     ", "EVAR      ",
    "DIRectory ", "SELection ", "INCludes  ", "PULldown  ", "DIGitiser ", "EXEcute   ",
    "EXEPATh   ", "ITEM      ", "ITEMOV    ", "ONEUP     ", "ANOMSEL   ", "ARGFNM    ",
    "NAMENOEXT ", "GRAIN     ", "SIDE      ", "SIDEP     ", "UNIT      ", "UNITAB    ",
    "PPRSNAME  ", "DPRSNAME  ", "CFN       ", "PROJECTS  ", "PATHNAME  ", "PATHNOEXT ",
    "VERLS     ", "DSIDE     ",
};
constexpr int SYSTEXT_COUNT = sizeof SYSTEXT_NAMES / sizeof SYSTEXT_NAMES[0];

// Screen-attribute texts, written like system texts, with their control code.
struct screen_attr {
    // Ten characters padded with blanks plus the terminating zero, the same shape as the other
    // name tables, so that keyword_match can read any of them.
    char name[11];
    // systext_find hands this byte out in codes[0] with a count of 1.
    uint8_t code;
};
// The DCA row covers the bare word only; the form with a row and a column is read separately in
// systext_find.
constexpr screen_attr SCREEN_ATTRS[] = {
    {"DCA       ", 148},
    {"BEEp      ", 7},
    {"NORmal    ", 128},
    {"UNDerline ", 144},
    {"REVerse   ", 129},
    {"DIM       ", 136},
    {"BLInk     ", 143},
    {"YELlow    ", 158},
    {"RED       ", 137},
    {"CYAn      ", 141},
    {"GREen     ", 139},
    {"MAGenta   ", 142},
    {"YELREV    ", 157},
    {"MAGREV    ", 133},
    {"YELUND    ", 134},
    {"MAGUND    ", 135},
    {"CEL       ", 145},
    {"CLA       ", 146},
    {"CLG       ", 147},
};

// A value's number is its place in the table plus one, so a dropped row would renumber all that
// follow. The check catches a changed count, but not two rows that swap places.
static_assert(SYSVALUE_COUNT == 195, "195 system values");
// Guards the numbers of the system texts, which are places in their table as well.
static_assert(SYSTEXT_COUNT == 56, "56 system texts");
static_assert(sizeof SCREEN_ATTRS / sizeof SCREEN_ATTRS[0] == 19, "19 screen attributes");

}  // namespace

// ---- Tables ---------------------------------------------------------------------------

const char* sysname_entry(int table, int n)
{
    // Entries are numbered from 1, and a number past the end of a table gives nullptr, so a caller
    // can walk a table upwards until nullptr comes back.
    if (n < 1)
        return nullptr;
    switch (table) {
    case SYSNAMES_VALUES:
        return n <= SYSVALUE_COUNT ? SYSVALUE_NAMES[n - 1] : nullptr;
    case SYSNAMES_TEXTS:
        return n <= SYSTEXT_COUNT ? SYSTEXT_NAMES[n - 1] : nullptr;
    case SYSNAMES_SCREEN:
        // Steps over whole records and returns the name alone; the control code is not available
        // through this function.
        return n <= static_cast<int>(sizeof SCREEN_ATTRS / sizeof SCREEN_ATTRS[0]) ? SCREEN_ATTRS[n - 1].name : nullptr;
    default:
        return nullptr;
    }
}

// The number is the row index, so the order of SIGNATURES must follow the builtin numbers. A
// number outside the table gets a neutral row without result or arguments, which spares callers a
// null check.
const builtin_signature& builtin_sig(int k)
{
    // Static because a reference to it is returned and must outlive the call.
    static const builtin_signature none = {T_NONE, SIG_OPERATOR, 0, 0, 0, -1, SEL_NONE, SIG_EMIT_TOKEN, ""};
    if (k < 0 || k >= BUILTIN_COUNT)
        return none;
    return SIGNATURES[k];
}

// Goes through builtin_sig, so an unknown number gives T_NONE instead of a read outside the table.
int builtin_result_type(int k)
{
    return builtin_sig(k).result;
}

// Translates the letters of a signature's types string. The lower-case 's' for a selector word is
// no type and would give 0; check_fixed handles it before coming here.
int type_of_letter(char letter)
{
    switch (letter) {
    case 'N': return T_N;
    case 'P': return T_P;
    case 'T': return T_T;
    case 'L': return T_L;
    case 'I': return T_I;
    case 'J': return T_J;
    case 'H': return T_H;
    case 'R': return T_R;
    case 'W': return T_W;
    case 'K': return T_K;
    case 'S': return T_S;
    default: return 0;
    }
}

// The numbers are rows of SIGNATURES and have to be kept in step with it. Each one listed has the
// form SIG_FORM_R, but the form cannot replace the list: 138 ITEMEXISTs and 232 SECADDR have it
// too and are left out.
bool builtin_is_item_attr(int k)
{
    switch (k) {
    case 13: case 36: case 40: case 44: case 45: case 48: case 51: case 54: case 55:
    case 60: case 88: case 94: case 96: case 98: case 99: case 100: case 101: case 102:
    case 103: case 104: case 105: case 142: case 144: case 146: case 153: case 154:
    case 164: case 178: case 179: case 192: case 197: case 198: case 200: case 209:
    case 234: case 238: case 239: case 243: case 250: case 252: case 253: case 259:
    case 265: case 269: case 285: case 290:
        return true;
    default:
        return false;
    }
}

// Clears the mode fields together with the results, so a caller sets the modes after the reset,
// not before.
void expr_analysis_reset()
{
    expr_analysis = zexpr_analysis{};
}

// ---- Node surgery ------------------------------------------------------------------------

namespace {

// Copying links leaves the children pointing at their former parent; this turns them to n. Empty
// links are skipped.
void adopt_children(expr_node* n)
{
    for (expr_node* l : n->link)
        if (l)
            l->parent = n;
}

// Fills in a column only when none is set yet. Inner nodes report first, so the most precise
// position survives while the error passes up through the outer nodes.
void set_error_column(int column)
{
    if (zstate->msgcol == ERRCOL_NONE)
        zstate->msgcol = static_cast<int16_t>(column);
}

// Makes the constants that the checks add to a call themselves, such as defaults and option codes.
// Callers here pass small non-negative numbers, which become EK_SMALLINT; anything above 255 would
// become EK_INT.
expr_node* new_int_node(int value, int at)
{
    expr_node* m = expr_node_alloc();
    m->kind = value <= 255 ? EK_SMALLINT : EK_INT;
    // Whole numbers are kept in the real field too, as leaf_number_constant does, so readers of a
    // constant need only one field.
    m->value.real = static_cast<float>(value);
    m->start = static_cast<int16_t>(at);
    // An end one before the start is an empty span: the node stands for no text of the command.
    m->end = static_cast<int16_t>(at - 1);
    return m;
}

// Sets both directions of the link together. The child that was there before is not touched and
// keeps its parent pointer.
void set_link(expr_node* n, int i, expr_node* child)
{
    n->link[i] = child;
    if (child)
        child->parent = n;
}

// True when the word node's span matches the 10-character entry by the
// abbreviation rule.
bool word_matches(const expr_node* n, const char* entry)
{
    // Table entries hold ten characters, so a longer word cannot match, and an empty span is
    // refused before keyword_match sees it.
    int length = n->end - n->start + 1;
    return length >= 1 && length <= 10 && keyword_match(n->start, n->end, entry);
}

// Makes the ":" node one word over both of its operands.
void merge_colon_word(expr_node* n)
{
    // Both ends are read before the links are cleared below. For a section or file name containing
    // ":" the new word runs from the first character of the left operand to the last of the right
    // one; a missing operand leaves the node's own bound.
    int start = n->link[0] ? n->link[0]->start : n->start;
    int end = n->link[1] ? n->link[1]->end : n->end;
    n->kind = EK_WORD;
    n->count = 0;
    for (expr_node*& l : n->link)
        l = nullptr;
    n->start = static_cast<int16_t>(start);
    n->end = static_cast<int16_t>(end);
}

}  // namespace

// Copies everything except the parent, so target keeps its place in the tree. The children now
// belong to target, which means source must no longer be used as their parent.
void expr_node_copy(const expr_node* source, expr_node* target)
{
    target->kind = source->kind;
    target->count = source->count;
    for (int i = 0; i < EXPR_LINKS; ++i)
        target->link[i] = source->link[i];
    target->start = source->start;
    target->end = source->end;
    target->flag = source->flag;
    target->value = source->value;
    adopt_children(target);
}

// Puts a new operation above n without touching n's parent: the old content moves to a fresh node,
// and n itself takes the new kind with that node as its single child. Links that lead to n
// therefore stay correct. Wrapping the number 5 in EK_TEXTVAL1 gives TEXTVAL1(5) at the same
// address.
void expr_node_wrap(expr_node* n, int32_t kind)
{
    expr_node* m = expr_node_alloc();
    expr_node_copy(n, m);
    n->kind = kind;
    n->count = 1;
    n->flag = 0;
    // The old links were copied to m and adopted there; leaving them here would give those
    // children two owners.
    for (expr_node*& l : n->link)
        l = nullptr;
    set_link(n, 0, m);
}

void expr_node_make_ref(expr_node* n)
{
    expr_node* word = expr_node_alloc();
    word->kind = EK_WORD;
    word->start = n->start;
    // Columns count from 1, so an end of 0 lies before the start and marks the section as not
    // given; record_analysis tests for just that.
    word->end = 0;
    expr_node* copy = expr_node_alloc();
    expr_node_copy(n, copy);
    for (expr_node*& l : n->link)
        l = nullptr;
    n->kind = EK_REF;
    n->count = 2;
    n->flag = 0;
    set_link(n, 0, word);
    set_link(n, 1, copy);
}

// Arguments arrive as a chain nested to the left, LIST(LIST(a,b),c) for three. Walking it from the
// right gives link 2 = c, link 1 = b and finally link 0 = a. When n is smaller than the real
// count, link 0 keeps the rest of the chain, which SIG_FRONT_LAST relies on.
void args_flatten(expr_node* call, int n)
{
    // A filled last link means the call is already flat, so a second call changes nothing. One
    // argument needs no work, and more than EXPR_LINKS have no room and stay in the chain.
    if (n < 2 || n > EXPR_LINKS || call->link[n - 1])
        return;
    expr_node* chain = call->link[0];
    for (int i = n - 1; i >= 1 && chain; --i) {
        set_link(call, i, chain->link[1]);
        chain = chain->link[0];
    }
    set_link(call, 0, chain);
    call->count = static_cast<int16_t>(n);
}

// The code names the type the message asks for. Types without a message of their own, such as T_I,
// T_J and T_H, share the general UIDINV.
void type_mismatch_report(int type)
{
    switch (type) {
    case T_N: msgcode_set("UIDNUM"); break;
    case T_T: msgcode_set("UIDTEX"); break;
    case T_L: msgcode_set("UIDLOG"); break;
    case T_P: msgcode_set("UIDCOO"); break;
    case T_R: msgcode_set("UIDREF"); break;
    default: msgcode_set("UIDINV"); break;
    }
}

// ---- System values and texts ----------------------------------------------------------------

namespace {

// A name after "#" that is no system value or text names a loop variable of
// the statement: 200 + its index in the option parser's table.
int loopvar_register(int hash, int last)
{
    // Stays 0 if the registration stores no number, the same value the callers return after an
    // error.
    int result = 0;
    loopvar_name_register(hash, last, &result);
    return result;
}

}  // namespace

// Returns the entry's place from 1, so "#Y" gives 2. The first match in table order wins, which
// makes the order matter for abbreviations. A result of 0 comes with a message code, so callers
// test msgcode_ok() before using the number.
int sysvalue_find(int start, int end)
{
    int length = end - start + 1;
    if (length >= 1 && length <= 10) {
        for (int i = 0; i < SYSVALUE_COUNT; ++i)
            if (keyword_match(start, end, SYSVALUE_NAMES[i]))
                return i + 1;
    }
    // A closing "$" marks a text, but a number is wanted here; the error points at the "$" itself.
    if (length >= 1 && cmd_char(end) == '$') {
        msgcode_set("UIVTYP");
        zstate->msgcol = static_cast<int16_t>(end);
        return 0;
    }
    // start is the column after the "#", while the option parser is given the "#" too. Names
    // longer than ten characters also end up here, having skipped the table.
    return loopvar_register(start - 1, end);
}

namespace {

// Reads the decimal digits first..last; false when there are none or another
// character is among them.
bool read_decimal(int first, int last, int* value)
{
    // Allows nine digits at most, so the largest value is 999999999 and the sum below cannot
    // overflow an int.
    if (last < first || last - first > 8)
        return false;
    int v = 0;
    for (int p = first; p <= last; ++p) {
        if (!char_is_digit(cmd_char(p)))
            return false;
        // The value is stored through the pointer only after the last digit, so a failed read
        // leaves the caller's variable as it was.
        v = v * 10 + (cmd_char(p) - '0');
    }
    *value = v;
    return true;
}

}  // namespace

// A system text or loop variable gives its number and no codes. A screen attribute gives 0 with
// one or three codes: "#RED$" yields {137}, and "#DCA5.10$" yields {148, 13, 18}. An error gives 0
// with no codes and a message, so the result alone does not tell success from failure.
int systext_find(int start, int end, uint8_t codes[3], int* code_count)
{
    *code_count = 0;
    // There must be at least one character before the closing "$".
    if (end <= start || cmd_char(end) != '$') {
        msgcode_set("UIDINV");
        zstate->msgcol = static_cast<int16_t>(end);
        return 0;
    }
    // From here on the name is handled without its "$".
    int last = end - 1;
    int length = last - start + 1;
    if (length <= 10) {
        for (int i = 0; i < SYSTEXT_COUNT; ++i)
            if (keyword_match(start, last, SYSTEXT_NAMES[i]))
                return i + 1;
        // Tried after the system texts, so a word that fits entries in both tables is taken as the
        // system text.
        for (const screen_attr& a : SCREEN_ATTRS) {
            if (keyword_match(start, last, a.name)) {
                codes[0] = a.code;
                *code_count = 1;
                return 0;
            }
        }
    }
    // Outside the length test above, so the position form may be longer than ten characters. A
    // name that starts with DCA and matched no table entry ends in this branch: it is either a
    // valid position or an error, and does not become a loop variable.
    if (length >= 3 && ascii_upper(cmd_char(start)) == 'D' && ascii_upper(cmd_char(start + 1)) == 'C' &&
        ascii_upper(cmd_char(start + 2)) == 'A') {
        int dot = 0;
        // Stops at the first "."; a second one lands in the column part, where read_decimal
        // refuses it as a non-digit.
        for (int p = start + 3; p <= last && !dot; ++p)
            if (cmd_char(p) == '.')
                dot = p;
        int row = 0;
        int column = 0;
        // read_decimal also fails on an empty range, so "DCA.5" and "DCA5." are refused as well as
        // "DCA5".
        if (!dot || !read_decimal(start + 3, dot - 1, &row) || !read_decimal(dot + 1, last, &column)) {
            msgcode_set("UIDINV");
            zstate->msgcol = static_cast<int16_t>(end);
            return 0;
        }
        // Accepts rows up to 128 and columns up to 53. With the 8 added below, the largest codes
        // are 136 and 61, which fit in a byte.
        if (row >= 129 || column >= 54) {
            msgcode_set("UIDVAL");
            zstate->msgcol = static_cast<int16_t>(end);
            return 0;
        }
        codes[0] = 148;
        // 0 is treated as 1, so rows 0 and 1 both give 9. Adding 8 keeps each position byte at 9
        // or above.
        codes[1] = static_cast<uint8_t>((row == 0 ? 1 : row) + 8);
        codes[2] = static_cast<uint8_t>((column == 0 ? 1 : column) + 8);
        *code_count = 3;
        return 0;
    }
    // The loop variable is registered under its name without the "$".
    return loopvar_register(start - 1, last);
}

// ---- Leaves ---------------------------------------------------------------------------------

void expr_leaf_word(expr_node* n)
{
    n->kind = EK_WORD;
    n->flag = 0;
    // A bracket anywhere in the word sets the flag. expr_leaf_type then leaves out the checks on
    // the written text, such as the length of a file name or the form of a section.
    for (int p = n->start; p <= n->end; ++p)
        if (cmd_char(p) == '[')
            n->flag = 1;
}

namespace {

bool is_record_type(int e)
{
    // These are the types whose constants are noted in last_value; a plain number (T_N) is not
    // among them.
    return e == T_L || e == T_I || e == T_J || e == T_H || e == T_R;
}

// A word beginning with a digit: a number constant in its smallest form.
void leaf_number_constant(expr_node* n, int e)
{
    // The kind depends on how the number is written as well as on its value: 12 and 12.00 become
    // EK_SMALLINT, 400 EK_INT, 2.50 EK_HUNDREDTHS, and 2.505 or 300.5 EK_REAL.
    float v = 0.0f;
    cmdtext_parse_decimal(n->start, n->end, &v);
    if (!msgcode_ok())
        return;
    bool backquote = false;
    int dot = 0;
    // Notes whether a backquote occurs anywhere and where the first "." stands. A backquote rules
    // out both short forms, so such a number is kept as EK_REAL whatever its value.
    for (int p = n->start; p <= n->end; ++p) {
        if (cmd_char(p) == '`')
            backquote = true;
        else if (cmd_char(p) == '.' && !dot)
            dot = p;
    }
    // Both start out true, so a number written without "." counts as whole.
    bool zeros_after_dot = true;   // only zero digits after the "."
    bool zeros_after_two = true;   // only zero digits after the second decimal
    if (dot) {
        for (int p = dot + 1; p <= n->end; ++p) {
            if (cmd_char(p) != '0') {
                zeros_after_dot = false;
                // dot + 1 and dot + 2 are the two decimals; a digit other than 0 from dot + 3 on
                // means hundredths are not exact enough.
                if (p > dot + 2)
                    zeros_after_two = false;
            }
        }
    }
    // 32767 is the largest signed 16-bit number. A bigger whole number, such as 40000, is stored
    // as a real and is therefore refused where an integer is required.
    bool integral = !backquote && zeros_after_dot && v <= 32767.0f;
    bool short_number = !backquote && zeros_after_two && v <= 300.0f;
    // These types take whole numbers only: 3 and 3.0 pass, 3.5 gives UIDINT.
    if ((e == T_L || e == T_I || e == T_J) && !integral) {
        msgcode_set("UIDINT");
        return;
    }
    // Line numbers may have two decimals: 4.01 passes, 4.015 gives UILINV.
    if ((e == T_H || e == T_R) && !integral && !short_number) {
        msgcode_set("UILINV");
        return;
    }
    // The smallest form is chosen first. A whole number up to 300 also meets the test for
    // hundredths, so the order of these cases keeps 12 from becoming EK_HUNDREDTHS.
    if (integral)
        n->kind = v <= 255.0f ? EK_SMALLINT : EK_INT;
    else if (short_number)
        n->kind = EK_HUNDREDTHS;
    else
        n->kind = EK_REAL;
    n->flag = 0;
    // All four kinds keep the value here as a float; the kind only says how small it can be
    // written.
    n->value.real = v;
    // The fraction is cut off: a line number 4.25 is noted as 4.
    if (expr_analysis.keyword_values && is_record_type(e))
        expr_analysis.last_value = static_cast<int32_t>(v);
}

// The character at cpos, past a leading ".", decides between a constant and a system value; a word
// that opens with a bracket is a variable whose name is left blank, and the rest is classified as
// a name. Each branch returns on an error, so the conversion at the end sees a finished node.
void leaf_number(expr_node* n, int e, int cpos)
{
    char c = cmd_char(cpos);
    if (char_is_digit(c)) {
        leaf_number_constant(n, e);
    } else if (c == '#') {
        // The name starts after the "#"; the number found may also be that of a loop variable.
        int number = sysvalue_find(cpos + 1, n->end);
        if (!msgcode_ok())
            return;
        n->kind = EK_SYSVALUE;
        n->value.ival = number;
    } else if (cmd_char(n->start) == '[') {
        n->kind = EK_NUMVAR;
        n->flag = 1;
        // A word that opens with a bracket is not classified as a name, so the name is zeroed and
        // the flag is what marks the node.
        std::memset(&n->value.name, 0, sizeof n->value.name);
    } else {
        bool bracketed = false;
        zvarname name = {};
        varname_classify(n->start, n->end, &bracketed, &name);
        // The name is valid but belongs to a variable of another kind. leaf_text uses the same
        // code the other way round, to go on from a text reading to a number.
        if (msgcode_ok() && name.kind != VARKIND_REAL) {
            msgcode_set("UIVTYP");
            return;
        }
        if (!msgcode_ok()) {
            // Mode 3 lets a name that cannot be classified pass as a number variable; in the other
            // modes the error stands. The wrong kind of variable was already refused above, in
            // mode 3 too.
            if (expr_analysis.valuespan_mode != 3)
                return;
            msgcode_clear();
        }
        n->kind = EK_NUMVAR;
        n->flag = bracketed ? 1 : 0;
        n->value.name = name;
    }
    // A lone number where a reference is wanted is the line, with no section given.
    if (msgcode_ok() && e == T_R)
        expr_node_make_ref(n);
}

// Tries three readings in turn: a system text "#name$", a string variable, and last a number that
// is turned into its text. The last one is why a number may stand wherever a text is expected.
void leaf_text(expr_node* n, int cpos)
{
    if (cmd_char(cpos) == '#' && cmd_char(n->end) == '$') {
        uint8_t codes[3] = {0, 0, 0};
        int count = 0;
        int number = systext_find(cpos + 1, n->end, codes, &count);
        if (msgcode_ok()) {
            n->kind = EK_SYSTEXT;
            n->value.ival = number;
            // Number and codes are stored together, because for a screen attribute the number is 0
            // and only the codes say what it is.
            std::memcpy(n->value.codes, codes, sizeof codes);
            n->value.code_count = static_cast<uint8_t>(count);
        }
        return;
    }
    // A "#" without the closing "$" is a system value, a number, so the variable reading is left
    // out.
    if (cmd_char(cpos) != '#') {
        bool bracketed = false;
        zvarname name = {};
        varname_classify(n->start, n->end, &bracketed, &name);
        if (msgcode_ok() && name.kind != VARKIND_STRING)
            msgcode_set("UIVTYP");
        if (msgcode_ok()) {
            n->kind = EK_TEXTVAR;
            n->flag = bracketed ? 1 : 0;
            n->value.name = name;
            return;
        }
    }
    // This error is final and is handed on. Any other one, such as UIVTYP for a number variable,
    // leads to the number reading.
    if (msgcode_is("UITNAM"))
        return;
    // Not a text: a number turned into its text.
    msgcode_clear();
    // leaf_number tests msgcode_ok() as it goes, so what the failed text reading left behind has
    // to be gone before it starts.
    zstate->msgcol = ERRCOL_NONE;
    leaf_number(n, T_N, cpos);
    if (!msgcode_ok())
        return;
    expr_node_wrap(n, EK_TEXTVAL1);
    // Wrapped twice in this case: n ends up as 194 with TEXTVAL1 below it and the number variable
    // at the bottom. The span of n is unchanged by the first wrap, so start may still be tested
    // here.
    if (cmd_char(n->start) == '[')
        expr_node_wrap(n, 194);  // PACk
}

}  // namespace

void expr_leaf_type(expr_node* n, int e)
{
    int cpos = n->start;
    // A leading "." is passed over to find the character that decides: in ".5" it is the digit. A
    // lone "." has nothing after it and is judged itself. Only cpos moves; the span of the node
    // still includes the ".".
    if (cmd_char(cpos) == '.' && cpos < n->end)
        ++cpos;
    switch (e) {
    case T_W:
        expr_leaf_word(n);
        return;
    case T_T:
        leaf_text(n, cpos);
        return;
    case T_L:
    case T_N:
    case T_I:
    case T_J:
    case T_H:
    case T_R:
        leaf_number(n, e, cpos);
        return;
    case T_FILE:
        expr_leaf_word(n);
        // The longest name accepted is FILE_NAME_LEN - 1 characters. A word with a bracket is not
        // measured.
        if (!n->flag && n->end - n->start + 1 >= FILE_NAME_LEN) {
            msgcode_set("UIFLNG");
            zstate->msgcol = static_cast<int16_t>(n->start + FILE_NAME_LEN);
        }
        return;
    case T_SECNAME:
    case T_S:
        expr_leaf_word(n);
        // The last argument tells the two section types apart for the check. A bracketed word is
        // left unchecked.
        if (!n->flag)
            section_operand_check(n->start, n->end, e == T_S);
        return;
    default:
        // Coordinates (T_P) and contours (T_K) come here: one word cannot stand for either of
        // them.
        msgcode_set("UIDINV");
        return;
    }
}

// ---- Builtin calls ------------------------------------------------------------------------

namespace {

// The place in the table, from 0, is the value the call receives, so "COMPANY" becomes 2. New
// words can only go at the end without changing the meaning of the others.
constexpr char DBENTITY_WORDS[][11] = {"USER      ", "GROUP     ", "COMPANY   ", "LOCATION  ", "STYLE     "};
// Shared by 81 DBGET and 85 DBPROJ, so a change in its order affects both.
constexpr char DBFIELD_WORDS[][11] = {"DESIGN    ", "OWNER     ", "CUST      ", "BOARD     ",
                                      "DSGNR     ", "SLSPN     ", "PROJECT   "};
// Used by 208 RADIAL: RIGht is 0, TOP 1, LEFt 2 and BOTtom 3.
constexpr char SIDE_WORDS[][11] = {"RIGht     ", "TOP       ", "LEFt      ", "BOTtom    "};

// Replaces the word in link i of the call by the small integer of its place
// in the table: "UIKNAM" for another word, "UIDINV" for another operand.
template <size_t N>
void selector_word(expr_node* call, int i, const char (&words)[N][11])
{
    // The argument must still be the plain word from the parser, because the typing of a leaf
    // would take it for a variable name.
    expr_node* a = call->link[i];
    if (!a || a->kind != EK_WORD) {
        msgcode_set("UIDINV");
        zstate->msgcol = a ? a->start : call->end;
        return;
    }
    for (size_t k = 0; k < N; ++k) {
        if (word_matches(a, words[k])) {
            // The constant takes the word's place in the call and remembers only where it began;
            // later steps see an ordinary integer argument.
            set_link(call, i, new_int_node(static_cast<int>(k), a->start));
            return;
        }
    }
    msgcode_set("UIKNAM");
    zstate->msgcol = a->start;
}

// Typing of one argument node; the kind is put back when the typing fails so
// that another reading can follow.
bool try_type(expr_node* a, int e)
{
    // Only the kind of this one node is saved. Links that the failed typing has changed, and kinds
    // changed deeper in the tree, are not restored. The message stays set, so a caller that tries
    // another reading has to clear the code and the column first.
    int32_t kind = a->kind;
    expr_typecheck(a, e);
    if (msgcode_ok())
        return true;
    // These four are the kinds a word turns into. Left in place, they would keep expr_typecheck
    // from treating the node as a word on the second attempt.
    if (a->kind != kind && (a->kind == EK_NUMVAR || a->kind == EK_TEXTVAR || a->kind == EK_SYSVALUE ||
                            a->kind == EK_SYSTEXT))
        a->kind = kind;
    return false;
}

// A step of 0 accepts any count from min to max. Otherwise the count must be min plus whole steps:
// CASE, with min 3 and step 2, takes 3, 5 or 7 arguments but not 4.
bool count_fits(int c, const builtin_signature& s)
{
    if (c < s.min || (s.max != SIG_ANY && c > s.max))
        return false;
    return s.step == 0 || (c - s.min) % s.step == 0;
}

void check_fixed(expr_node* n, const builtin_signature& s, int c)
{
    // A single argument already stands in link 0; from two on they are taken out of the chain, so
    // that link i is argument i.
    if (c >= 2)
        args_flatten(n, c);
    for (int i = 0; i < c && msgcode_ok(); ++i) {
        // A selector word is turned into a number by its table instead of being typed. The
        // signature names the table.
        if (s.types[i] == 's') {
            if (s.selector == SEL_DBENTITY)
                selector_word(n, i, DBENTITY_WORDS);
            else if (s.selector == SEL_DBFIELD)
                selector_word(n, i, DBFIELD_WORDS);
            else
                selector_word(n, i, SIDE_WORDS);
        } else {
            expr_typecheck(n->link[i], type_of_letter(s.types[i]));
        }
    }
    // Adds the argument that was left out: LTCOST with one argument gets 2 as its second, DBGETREV
    // with two gets 0 as its third. One constant is enough because the SIG_FIXED rows that have a
    // default allow just one optional argument.
    if (msgcode_ok() && s.dflt >= 0 && c < s.max) {
        set_link(n, c, new_int_node(s.dflt, n->end));
        n->count = s.max;
    }
}

void check_chained(expr_node* n, const builtin_signature& s, int c)
{
    // These calls may have more arguments than a node has links, so the chain stays as it is and
    // expr_chain_arg fetches argument i from it.
    for (int i = 0; i < c && msgcode_ok(); ++i) {
        char letter = s.types[0];
        // The first letter is used once and the others repeat: "NLN" with five arguments reads N,
        // L, N, L, N, and "NLJN" with seven reads N, L, J, N, L, J, N.
        if (s.form == SIG_GROUPS && i > 0)
            letter = s.types[1 + (i - 1) % s.step];
        else if (s.form == SIG_GROUPS_LAST)
            letter = i == c - 1 ? s.types[s.step] : s.types[i % s.step];
        expr_typecheck(expr_chain_arg(n, c, i), type_of_letter(letter));
    }
}

void check_intersect(expr_node* n, const builtin_signature& s, int c)
{
    // The two objects stay in links 0 and 1. The option words after them are folded into one
    // number in link 2, so later steps find three arguments however many were written.
    args_flatten(n, c);
    int e = type_of_letter(s.types[0]);
    expr_typecheck(n->link[0], e);
    if (msgcode_ok())
        expr_typecheck(n->link[1], e);
    int last = 0;
    int extend = 0;
    int side = 0;
    int digit = 0;
    // Runs from the last word to the first, so when two words exclude each other the one written
    // first wins: "LEFt, RIGht" ends with side 4. Of two unknown words, the later one is reported.
    for (int i = c - 1; i >= 2 && msgcode_ok(); --i) {
        expr_node* a = n->link[i];
        if (a->kind != EK_WORD) {
            msgcode_set("UIDINV");
            zstate->msgcol = a->start;
        } else if (word_matches(a, "LASt      ")) {
            last = 1;
        } else if (word_matches(a, "EXTend    ")) {
            extend = 1;
        } else if (word_matches(a, "LEFt      ")) {
            side = 4;
        } else if (word_matches(a, "RIGht     ")) {
            side = 5;
        } else if (a->start == a->end && cmd_char(a->start) >= '1' && cmd_char(a->start) <= '9') {
            // "1" gives 6 and "9" gives 14, just above the codes of the sides. Only a single digit
            // from 1 to 9 is accepted.
            digit = cmd_char(a->start) - '0' + 5;
        } else {
            msgcode_set("UIKNAM");
            zstate->msgcol = a->start;
        }
    }
    if (!msgcode_ok())
        return;
    // Codes are 0 for no option, 1 for LASt, 2 for EXTend, 3 for both, 4 and 5 for the sides, and
    // 6 to 14 for a digit. A side takes precedence over a digit, and either one over LASt and
    // EXTend.
    int code = side ? side : digit ? digit : extend * 2 + last;
    set_link(n, 2, new_int_node(code, n->end));
    // Drops the option words left in the links, since they are now part of the code.
    n->link[3] = nullptr;
    n->link[4] = nullptr;
    n->count = 3;
}

void check_divnear(expr_node* n, int c)
{
    // Mode 1 means that a reference was given with the point, 0 that there is the point alone. The
    // four ways of writing are one coordinate, x and y, a coordinate and a reference, and x, y and
    // a reference.
    int mode = 0;
    if (c == 1) {
        expr_typecheck(n->link[0], T_P);
    } else if (c == 2) {
        args_flatten(n, 2);
        // Two arguments can be read in two ways. If the first is a number they are x and y;
        // otherwise it is tried as a coordinate with a reference after it.
        if (try_type(n->link[0], T_N)) {
            expr_typecheck(n->link[1], T_N);
        } else {
            // The failed attempt as a number has left its message, which would stop every
            // following step.
            msgcode_clear();
            zstate->msgcol = ERRCOL_NONE;
            mode = 1;
            expr_typecheck(n->link[0], T_P);
            if (msgcode_ok())
                expr_typecheck(n->link[1], T_R);
        }
    } else {
        args_flatten(n, 3);
        mode = 1;
        expr_typecheck(n->link[0], T_N);
        if (msgcode_ok())
            expr_typecheck(n->link[1], T_N);
        if (msgcode_ok())
            expr_typecheck(n->link[2], T_R);
    }
    if (!msgcode_ok())
        return;
    // The mode goes behind the arguments that were written, so its link depends on their number:
    // link 1, 2 or 3.
    set_link(n, c, new_int_node(mode, n->end));
    n->count = static_cast<int16_t>(c + 1);
}

void check_fileword(expr_node* n, const builtin_signature& s, int c)
{
    if (c == 2)
        args_flatten(n, 2);
    expr_node* name = n->link[0];
    if (name->kind == EK_TEXT)
        name->value.ival = 1;  // a file name is not translated
    expr_typecheck(name, type_of_letter(s.types[0]));
    if (!msgcode_ok())
        return;
    // 0 when no word was given, 1 for Text and 2 for Workspace.
    int code = 0;
    if (c == 2) {
        expr_node* a = n->link[1];
        if (a->kind != EK_WORD) {
            msgcode_set("UIDINV");
            zstate->msgcol = a->start;
            return;
        }
        if (word_matches(a, "Text      ")) {
            code = 1;
        } else if (word_matches(a, "Workspace ")) {
            code = 2;
        } else {
            msgcode_set("UIKNAM");
            zstate->msgcol = a->start;
            return;
        }
    }
    // Link 1 is filled even when the word was left out, so the call has two arguments from here
    // on.
    set_link(n, 1, new_int_node(code, n->end));
    n->count = 2;
}

void check_library(expr_node* n, int c)
{
    expr_node* first = expr_chain_arg(n, c, 0);
    // A bare word is the name itself and is not looked up as a variable; any other node has to
    // give a text.
    expr_typecheck(first, first->kind == EK_WORD ? T_W : T_T);
    for (int i = 1; i < c && msgcode_ok(); ++i) {
        expr_node* a = expr_chain_arg(n, c, i);
        // Each further argument may be a number or a text, and the number is tried first, since a
        // number would also pass as a text.
        if (try_type(a, T_N))
            continue;
        // Only "not a number" and "wrong kind of variable" allow the second reading; other errors
        // are reported as they are.
        if (!msgcode_is("UIDNUM") && !msgcode_is("UIVTYP"))
            return;
        msgcode_clear();
        zstate->msgcol = ERRCOL_NONE;
        expr_typecheck(a, T_T);
    }
}

void check_call(expr_node* n, int e)
{
    (void)e;
    // Fetched before anything is rewritten, because the row depends on the kind of the node.
    const builtin_signature& s = builtin_sig(n->kind);
    int c = n->count;
    if (s.form == SIG_NOCHECK)
        return;
    // Tested before the general count so that a surplus argument gets its own code, UIDSUR; a
    // missing one falls through to UIDAGN.
    if (s.form == SIG_WORD1 && c > 1) {
        msgcode_set("UIDSUR");
        return;
    }
    // The forms below use link 0 without a null test. That holds because their rows ask for at
    // least one argument.
    if (!count_fits(c, s)) {
        msgcode_set("UIDAGN");
        return;
    }
    switch (s.form) {
    case SIG_FIXED:
    case SIG_WORD1:
        check_fixed(n, s, c);
        return;
    case SIG_ANCHOR:
        if (c == 3) {
            // The three-argument form gives the direction as one point: the
            // handler takes x, y, t, dx, dy either way.
            static const builtin_signature three = {T_P, SIG_FIXED, 3, 3, 0, -1, SEL_NONE,
                                                    SIG_EMIT_TOKEN, "PNP"};
            check_fixed(n, three, c);
        } else {
            check_fixed(n, s, c);
        }
        return;
    case SIG_FORM_R: {
        // With two arguments link 0 is still their list node, which expr_typecheck turns into an
        // EK_REF of section and line. With one, the argument is a reference, a line number, or
        // else a text that holds a reference; the last is wrapped in EK_TEXTIREF.
        expr_node* a = n->link[0];
        if (try_type(a, T_R) || c != 1)
            return;
        msgcode_clear();
        zstate->msgcol = ERRCOL_NONE;
        expr_typecheck(a, T_T);
        if (msgcode_ok())
            expr_node_wrap(a, EK_TEXTIREF);
        return;
    }
    case SIG_FORM_T:
    case SIG_FORM_T1:
        // A literal given as the only argument is marked the same way as the file names in
        // check_fileword. With several arguments link 0 is a list and is joined as ordinary text.
        if (s.form == SIG_FORM_T1 && c == 1 && n->link[0]->kind == EK_TEXT)
            n->link[0]->value.ival = 1;
        expr_typecheck(n->link[0], T_T);
        return;
    case SIG_FORM_P:
        // Two arguments reach this point as a list, which the type T_P turns into EK_COORD, so x,
        // y and a single coordinate need no separate cases.
        expr_typecheck(n->link[0], T_P);
        return;
    case SIG_ALL:
    case SIG_GROUPS:
    case SIG_GROUPS_LAST:
        check_chained(n, s, c);
        return;
    case SIG_FRONT_LAST:
        // Flattening to two splits off only the last argument. For OFFset with x, y and a
        // reference, link 1 is the reference and link 0 the list of x and y, which then types as
        // one coordinate.
        args_flatten(n, 2);
        expr_typecheck(n->link[0], type_of_letter(s.types[0]));
        if (msgcode_ok())
            expr_typecheck(n->link[1], type_of_letter(s.types[1]));
        return;
    case SIG_INTERSECT:
        check_intersect(n, s, c);
        return;
    case SIG_DIVNEAR:
        check_divnear(n, c);
        return;
    case SIG_FILEWORD:
        check_fileword(n, s, c);
        return;
    case SIG_LIBRARY:
        check_library(n, c);
        return;
    case SIG_SECEXISTS:
        // The parser reads ":" as the formatting operator; in a section name it is an ordinary
        // character, so the parts are joined into one word again.
        if (n->link[0]->kind == EK_TEXTVAL)
            merge_colon_word(n->link[0]);
        expr_typecheck(n->link[0], T_W);
        return;
    default:
        return;
    }
}

// Reads the upper-cased text of a reference's section as an object
// reference: an optional ":", then "O" and a decimal number, or "S:" (0).
bool objref_read(int start, int end, int* number, int* at)
{
    // Refuses an empty section, such as the one expr_node_make_ref creates with its end at 0.
    if (start < 1 || end < start)
        return false;
    int p = start;
    if (cmd_char(p) == ':')
        ++p;
    *at = p;
    char c = ascii_upper(cmd_char(p));
    // "S:" counts as object 0; what follows the ":" is not looked at.
    if (c == 'S' && p < end + 1 && p + 1 <= end && cmd_char(p + 1) == ':') {
        *number = 0;
        return true;
    }
    // "O" needs at least one character after it, and the loop below accepts digits only: "O12"
    // gives 12, while "O" and "O1A" are refused.
    if (c != 'O' || p + 1 > end)
        return false;
    int v = 0;
    for (int q = p + 1; q <= end; ++q) {
        if (!char_is_digit(cmd_char(q)))
            return false;
        // Stops adding digits once the value has six of them, so a long row cannot overflow; the
        // loop still runs on to make sure that the rest are digits.
        if (v < 100000)
            v = v * 10 + (cmd_char(q) - '0');
    }
    *number = v;
    return true;
}

// Largest line number x 100 that an analysis records.
constexpr float OBJREF_LINE_LIMIT = 30000.0f;

void record_analysis(expr_node* n, int e)
{
    // Two separate records are kept: object references when mode is set, and the spans of the
    // first coordinates when valuespan_mode is 2. A node typed as a reference takes the first path
    // and returns there.
    zexpr_analysis& a = expr_analysis;
    if (a.mode != 0 && e == T_R) {
        expr_node* section = n->kind == EK_REF ? n->link[0] : nullptr;
        expr_node* line = n->kind == EK_REF ? n->link[1] : nullptr;
        // A reference without a section names no object and is not recorded.
        if (!section || section->end < section->start)
            return;
        int end = section->end;
        // Only the first 4095 characters of the section are looked at and upper-cased.
        if (end - section->start + 1 > 4095)
            end = section->start + 4094;
        cmdtext_upper(section->start, end);
        int number = 0;
        int at = 0;
        if (!objref_read(section->start, end, &number, &at))
            return;
        // The start column identifies an entry, so typing the same text again does not add it
        // twice.
        for (int i = 0; i < a.objref_count; ++i)
            if (a.objref_start[i] == at)
                return;
        // A full table is an error of the whole check, not a silent loss of the entry.
        if (a.objref_count >= OBJREF_MAX) {
            msgcode_set("UILSPA");
            zstate->msgcol = static_cast<int16_t>(at);
            return;
        }
        float value = 0.0f;
        if (line && (line->kind == EK_REAL || line->kind == EK_SMALLINT || line->kind == EK_INT ||
                     line->kind == EK_HUNDREDTHS))
            value = line->value.real;
        int i = a.objref_count++;
        a.objref_number[i] = static_cast<int16_t>(number);
        a.objref_start[i] = static_cast<int16_t>(at);
        a.objref_end[i] = static_cast<int16_t>(end);
        // Line numbers are kept x 100 in 16 bits: a value read from a stored
        // line may lie anywhere, so it is clamped as the range elements are.
        float hundredths = value * 100.0f;
        if (!(hundredths > -OBJREF_LINE_LIMIT))
            hundredths = hundredths < 0.0f ? -OBJREF_LINE_LIMIT : 0.0f;
        else if (hundredths > OBJREF_LINE_LIMIT)
            hundredths = OBJREF_LINE_LIMIT;
        a.objref_line[i] = static_cast<int16_t>(hundredths);
        return;
    }
    if (a.valuespan_mode == 2 && e == T_P) {
        // Opening values for a search of the smallest start and the largest end over all nodes
        // below n.
        int start = CMDTEXT_LEN;
        int end = 0;
        expr_subtree_span(n, &start, &end);
        for (int i = 0; i < a.coord_count && i < 2; ++i)
            if (a.coord_start[i] == start)
                return;
        // Spans are stored for the first two coordinates only, but the count goes on, so a reader
        // can tell that there were more.
        if (a.coord_count < 2) {
            a.coord_start[a.coord_count] = static_cast<int16_t>(start);
            a.coord_end[a.coord_count] = static_cast<int16_t>(end);
        }
        if (a.coord_count < 32767)
            ++a.coord_count;
    }
}

}  // namespace

// ---- The check --------------------------------------------------------------------------------

void expr_typecheck(expr_node* n, int e)
{
    // Cleared on each entry, so that the column found at the end belongs to this check and not to
    // an earlier one.
    zstate->msgcol = ERRCOL_NONE;
    // Kept aside because the checks below may rewrite n->kind, and the test for HANDLE needs the
    // original number.
    int32_t k = n->kind;
    if (k >= 0 && k < BUILTIN_NAMED_END) {
        check_call(n, e);
        // Recorded only after the call has passed its check and only while an analysis is running.
        if ((k == 110 || k == 111) && msgcode_ok() && expr_analysis.mode != 0 && n->link[0]) {
            // HANDLE, HANDLE1: the span of the name argument.
            expr_analysis.handle_start = static_cast<int16_t>(n->link[0]->start - 1);
            expr_analysis.handle_end = n->link[0]->end;
        }
    } else {
        switch (k) {
        case EK_GROUP:
            // A pair of parentheses with nothing inside.
            if (!n->link[0]) {
                msgcode_set("UIDMIS");
                set_error_column(n->start);
                return;
            }
            // The parentheses disappear: their content is copied over the group node, which is
            // then checked as if it had been written without them. The inner call also does the
            // conversion and the recording, so this one returns at once.
            expr_node_copy(n->link[0], n);
            expr_typecheck(n, e);
            return;
        case EK_LIST:
            // What a comma means depends on the expected type: a text joins both sides, a
            // reference has a section and a line, a coordinate has x and y. "1,2" as a coordinate
            // becomes COORD(1,2); in "1,2,3" the left side is itself a list where a number is
            // wanted, which gives UIDSUR.
            if (e == T_T) {
                n->kind = EK_TCONCAT;
                expr_typecheck(n->link[0], T_T);
                if (msgcode_ok())
                    expr_typecheck(n->link[1], T_T);
            } else if (e == T_R) {
                n->kind = EK_REF;
                expr_typecheck(n->link[0], T_S);
                if (msgcode_ok())
                    expr_typecheck(n->link[1], T_H);
            } else if (e == T_P) {
                n->kind = EK_COORD;
                expr_typecheck(n->link[0], T_N);
                if (msgcode_ok())
                    expr_typecheck(n->link[1], T_N);
            } else {
                msgcode_set("UIDSUR");
                zstate->msgcol = static_cast<int16_t>(n->start + 1);
            }
            break;
        case EK_OR:
        case EK_AND:
            expr_typecheck(n->link[0], T_L);
            if (msgcode_ok())
                expr_typecheck(n->link[1], T_L);
            break;
        case EK_NOT:
            expr_typecheck(n->link[0], T_L);
            break;
        // Comparisons and arithmetic both take numbers. They differ only in the result type of
        // their rows, which the end of this function looks at.
        case EK_EQ: case EK_NE: case EK_LT: case EK_LE: case EK_GT: case EK_GE:
        case EK_ADD: case EK_SUB: case EK_MULT: case EK_DIV:
            expr_typecheck(n->link[0], T_N);
            if (msgcode_ok())
                expr_typecheck(n->link[1], T_N);
            break;
        case EK_UADD:
        case EK_USUB:
            expr_typecheck(n->link[0], T_N);
            break;
        case EK_TEXTVAL1:
        case EK_TEXT:
            // A text is not converted into anything else, so the message names the type that was
            // wanted.
            if (e != T_T)
                type_mismatch_report(e);
            break;
        case EK_TEXTVAL:
            // In a section or file name the ":" is part of the name. n becomes a word and is typed
            // as a leaf.
            if (e == T_S || e == T_FILE) {
                merge_colon_word(n);
                expr_leaf_type(n, e);
            } else if (e == T_T) {
                expr_node* left = n->link[0];
                // The left side is read as a number first. If that fails, the node changes to
                // EK_TEXTWID and the same side is read as a text.
                if (!try_type(left, T_N)) {
                    msgcode_clear();
                    n->kind = EK_TEXTWID;
                    // The text reading starts from a plain word, so a leaf already taken for a
                    // variable or system value is set back.
                    if (left->kind == EK_NUMVAR || left->kind == EK_SYSVALUE)
                        left->kind = EK_WORD;
                    expr_typecheck(left, T_T);
                }
                expr_node* right = n->link[1];
                if (msgcode_ok()) {
                    // What follows the ":" has to be a plain word and is not calculated. It is
                    // stored as an EK_REAL node whose flag marks it as a format, with textwid
                    // telling whether it belongs to a text or to a number.
                    if (right && right->kind == EK_WORD) {
                        right->kind = EK_REAL;
                        right->flag = 1;
                        right->value.textwid = n->kind == EK_TEXTWID ? 1 : 0;
                    } else {
                        msgcode_set("UIDINV");
                        if (right)
                            zstate->msgcol = right->start;
                    }
                }
            }
            break;
        case EK_WORD:
            expr_leaf_type(n, e);
            break;
        default:
            break;
        }
    }
    // Uses n->kind and not k, because a list or a ":" has taken on another kind by now. Kinds up
    // to EK_CONCATINT have a row in the signature table.
    if (msgcode_ok() && n->kind >= 0 && n->kind <= EK_CONCATINT) {
        int r = builtin_result_type(n->kind);
        if (r != e) {
            // Only numbers and logical values can serve as another type. As a text they are
            // wrapped in EK_TEXTVAL1, as a reference they become its line, and as T_N, T_H, T_J or
            // T_I they are taken unchanged, without a rounding step: ADD may stand where an
            // integer is expected. Any other result must match exactly.
            if (r != T_N && r != T_L)
                type_mismatch_report(e);
            else if (e == T_T)
                expr_node_wrap(n, EK_TEXTVAL1);
            else if (e == T_R)
                expr_node_make_ref(n);
            else if (e != T_N && e != T_H && e != T_J && e != T_I)
                type_mismatch_report(r);
        }
    }
    // Runs after the conversion, so a number that has become a reference is seen here as EK_REF.
    if (msgcode_ok())
        record_analysis(n, e);
    // The end of the node is the fallback for errors that came without a column; a position set
    // deeper in the tree is kept.
    if (!msgcode_ok())
        set_error_column(n->end);
}
