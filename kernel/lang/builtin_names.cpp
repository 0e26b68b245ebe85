// Builtin name table: names, I-code tokens and letter starts of the 318
// builtins. The tokens are part of compiled code stored in files and must not
// change.

#include "kernel/lang/builtin_names.h"

// Holds the constant tables that tie a builtin's number, name and token together. The number is
// the index into both the name table and the token table, so an entry has to stand at the same
// place in each. A name is looked up from the start index of its first letter, which gives the
// number and from there the token; the inverse table leads from a token back to the number.
// Inserting or moving an entry shifts the numbers after it, so the tokens and letter starts have
// to be changed along with the names.
constexpr zbuiltinname builtin_names[BUILTIN_COUNT] = {
    {"ABSolute  "}, // 0
    {"ALIGNOSCAL"}, // 1
    {"ANCHOR    "}, // 2
    {"ANCHORREF "}, // 3
    {"ANGle     "}, // 4
    {"ANGLEREF  "}, // 5
    {"ARCCos    "}, // 6
    {"ARCREF    "}, // 7
    {"ARCSin    "}, // 8
    {"ARCTan    "}, // 9
    {"ARCTHRO   "}, // 10
    {"AREAM     "}, // 11
    {"AREAUNIT  "}, // 12
    {"AT        "}, // 13
    {"BCASE     "}, // 14
    {"BLKBRDSIZX"}, // 15
    {"BLKBRDSIZY"}, // 16
    {"BLKCCOUNT "}, // 17
    {"BLKCNAME  "}, // 18
    {"BLKCNCOUNT"}, // 19
    {"BLKFRMSIZE"}, // 20
    {"BLKGRDBANG"}, // 21
    {"BLKGRDBID "}, // 22
    {"BLKGRDBRAD"}, // 23
    {"BLKGRDCNT "}, // 24
    {"BLKGRDEND "}, // 25
    {"BLKGRDLINE"}, // 26
    {"BLKGRDNREQ"}, // 27
    {"BLKGRDNUMB"}, // 28
    {"BLKGRDPOS "}, // 29
    {"BLKGRDSLEN"}, // 30
    {"BLKGRDST  "}, // 31
    {"BLKGRDTLEN"}, // 32
    {"BLKGRDWID "}, // 33
    {"BOARDAREA "}, // 34
    {"BOARDWT   "}, // 35
    {"BRIdges   "}, // 36
    {"BRIPOS    "}, // 37
    {"BSTRing   "}, // 38
    {"BUNITS    "}, // 39
    {"CALCEXPr  "}, // 40
    {"CASE      "}, // 41
    {"CCNAME    "}, // 42
    {"CCTYPE    "}, // 43
    {"CENter    "}, // 44
    {"CENtre    "}, // 45
    {"CHR       "}, // 46
    {"CINTERsect"}, // 47
    {"CLAss     "}, // 48
    {"COLORBLOCK"}, // 49
    {"COMpare   "}, // 50
    {"CONextend "}, // 51
    {"CONNORMal "}, // 52
    {"CONTAN    "}, // 53
    {"CONTROL1  "}, // 54
    {"CONTROL2  "}, // 55
    {"CONVUNITS "}, // 56
    {"CONX      "}, // 57
    {"CONY      "}, // 58
    {"COOrd     "}, // 59
    {"CORner    "}, // 60
    {"COS       "}, // 61
    {"COSTBOARD "}, // 62
    {"COSTC     "}, // 63
    {"COSTC1000 "}, // 64
    {"COSTDIE   "}, // 65
    {"COSTDIEC  "}, // 66
    {"COSTHOUR  "}, // 67
    {"COSTINK   "}, // 68
    {"COSTITEMS "}, // 69
    {"COSTPRINT "}, // 70
    {"COSTSHEET "}, // 71
    {"COSTSHT   "}, // 72
    {"COSTTOT   "}, // 73
    {"COTAN     "}, // 74
    {"CSRADAT   "}, // 75
    {"CUMEVAL   "}, // 76
    {"DATECONV  "}, // 77
    {"DBDIR     "}, // 78
    {"DBDSGNNAM "}, // 79
    {"DBENTGET  "}, // 80
    {"DBGET     "}, // 81
    {"DBGETATT  "}, // 82
    {"DBGETREV  "}, // 83
    {"DBGETUSR  "}, // 84
    {"DBPROJ    "}, // 85
    {"DBSLSPNAM "}, // 86
    {"DCA       "}, // 87
    {"DESC      "}, // 88
    {"DESVAR    "}, // 89
    {"DIStance  "}, // 90
    {"DIVide    "}, // 91
    {"DIVNEAR   "}, // 92
    {"DIVPlot   "}, // 93
    {"END       "}, // 94
    {"EOF       "}, // 95
    {"EXPAND    "}, // 96
    {"FILEEXISTs"}, // 97
    {"FILENAMe  "}, // 98
    {"FILENEG   "}, // 99
    {"FILENUM   "}, // 100
    {"FILEPOS   "}, // 101
    {"FILEROT   "}, // 102
    {"FILESCAle "}, // 103
    {"FINish    "}, // 104
    {"FORmat    "}, // 105
    {"FSTring   "}, // 106
    {"FSTRINGS  "}, // 107
    {"FWOrd     "}, // 108
    {"FWORDS    "}, // 109
    {"HANDLE    "}, // 110
    {"HANDLE1   "}, // 111
    {"HANDLEPT  "}, // 112
    {"HASH      "}, // 113
    {"HTLINE    "}, // 114
    {"HTNAME    "}, // 115
    {"IMAGETYPE "}, // 116
    {"INCH      "}, // 117
    {"INCLUDE   "}, // 118
    {"INCREF    "}, // 119
    {"INKCOSTWT "}, // 120
    {"INKCOVER  "}, // 121
    {"INKNAME   "}, // 122
    {"INKNCOST  "}, // 123
    {"INKTOTWT  "}, // 124
    {"INKWT     "}, // 125
    {"INSIDE    "}, // 126
    {"INTeger   "}, // 127
    {"INTERsect "}, // 128
    {"INTOFFSET "}, // 129
    {"INTSYSVAR "}, // 130
    {"INUMBER   "}, // 131
    {"ISECADDR  "}, // 132
    {"ISECNAME  "}, // 133
    {"ITEm      "}, // 134
    {"ITEMC1000 "}, // 135
    {"ITEMCOST  "}, // 136
    {"ITEMDEL   "}, // 137
    {"ITEMEXISTs"}, // 138
    {"ITEMNAME  "}, // 139
    {"ITEMORD   "}, // 140
    {"ITEMREFs  "}, // 141
    {"ITEMTYPE  "}, // 142
    {"ITEMYIELD "}, // 143
    {"JUStify   "}, // 144
    {"LAYEREXIST"}, // 145
    {"LENgth    "}, // 146
    {"LENOFF    "}, // 147
    {"LENTYPE   "}, // 148
    {"LENUNIT   "}, // 149
    {"LENXORD   "}, // 150
    {"LENYORD   "}, // 151
    {"LIBRARY   "}, // 152
    {"LINECon   "}, // 153
    {"LINEPcon  "}, // 154
    {"LINESTEP  "}, // 155
    {"LOWERcase "}, // 156
    {"LTCOST    "}, // 157
    {"LTHEIGHT  "}, // 158
    {"LTLENGTH  "}, // 159
    {"LTLINE    "}, // 160
    {"LTNAME    "}, // 161
    {"MAXimum   "}, // 162
    {"MIDOFFSET "}, // 163
    {"MIDPT     "}, // 164
    {"MINimum   "}, // 165
    {"MINIT     "}, // 166
    {"MINMAX    "}, // 167
    {"MKRC      "}, // 168
    {"MKRS      "}, // 169
    {"MKRT      "}, // 170
    {"MM        "}, // 171
    {"MOD       "}, // 172
    {"MODIFY    "}, // 173
    {"MODTIME   "}, // 174
    {"MTEXT     "}, // 175
    {"NCUMES    "}, // 176
    {"NEARPlot  "}, // 177
    {"NEXt      "}, // 178
    {"NEXTINC   "}, // 179
    {"NEXTNUM   "}, // 180
    {"NICKPOS   "}, // 181
    {"NTHNICKN  "}, // 182
    {"NTHNICKW  "}, // 183
    {"NUMber    "}, // 184
    {"NUMBERUP  "}, // 185
    {"NUMITEMS  "}, // 186
    {"NUMSHEETS "}, // 187
    {"NUMTEXT   "}, // 188
    {"NUP       "}, // 189
    {"OFFset    "}, // 190
    {"OFFSET2   "}, // 191
    {"ORIent    "}, // 192
    {"OURUNPT   "}, // 193
    {"PACk      "}, // 194
    {"PFITPOS   "}, // 195
    {"PFITSCALE "}, // 196
    {"POIntage  "}, // 197
    {"POSition  "}, // 198
    {"POWer     "}, // 199
    {"PRINTID   "}, // 200
    {"PROJBOM   "}, // 201
    {"PROJBOMSUM"}, // 202
    {"PROJBOMT  "}, // 203
    {"PROJLEN   "}, // 204
    {"PROJRAD   "}, // 205
    {"PVAR      "}, // 206
    {"RADBUTEXT "}, // 207
    {"RADIAL    "}, // 208
    {"RADius    "}, // 209
    {"REGDIR    "}, // 210
    {"REPVAR    "}, // 211
    {"ROUnd     "}, // 212
    {"ROUNDDown "}, // 213
    {"ROUNDUp   "}, // 214
    {"RSTring   "}, // 215
    {"RTLINE    "}, // 216
    {"RTNAME    "}, // 217
    {"RULELEN   "}, // 218
    {"RULELENQ  "}, // 219
    {"RUNLENGTH "}, // 220
    {"RUNSPD    "}, // 221
    {"RUNSPEED  "}, // 222
    {"RUNTIME   "}, // 223
    {"RUNWASTE  "}, // 224
    {"RVSTring  "}, // 225
    {"RWORD     "}, // 226
    {"SCALE3PTS "}, // 227
    {"SCATPT    "}, // 228
    {"SCCOUNT   "}, // 229
    {"SCNAME    "}, // 230
    {"SCNCOUNT  "}, // 231
    {"SECADDR   "}, // 232
    {"SECEXISTs "}, // 233
    {"SECtion   "}, // 234
    {"SHTSIZEX  "}, // 235
    {"SHTSIZEY  "}, // 236
    {"SIN       "}, // 237
    {"SIZe      "}, // 238
    {"SLAnt     "}, // 239
    {"SLEngth   "}, // 240
    {"SPEEDSTEP "}, // 241
    {"SQRT      "}, // 242
    {"STArt     "}, // 243
    {"STEp      "}, // 244
    {"STEPI     "}, // 245
    {"STEPM     "}, // 246
    {"STEPUP    "}, // 247
    {"STRing    "}, // 248
    {"STRIPPT   "}, // 249
    {"STROKE    "}, // 250
    {"SUBstring "}, // 251
    {"SUBTYPE   "}, // 252
    {"SWIDTH    "}, // 253
    {"TABLE     "}, // 254
    {"TABLE2    "}, // 255
    {"TAN       "}, // 256
    {"TCASE     "}, // 257
    {"TCOMPare  "}, // 258
    {"TEXt      "}, // 259
    {"TEXT2Coord"}, // 260
    {"TEXTCoord "}, // 261
    {"TEXTSIZE  "}, // 262
    {"TLIBRARY  "}, // 263
    {"TUNITS    "}, // 264
    {"TYPe      "}, // 265
    {"UNITS     "}, // 266
    {"UPPBLEN   "}, // 267
    {"UPPercase "}, // 268
    {"VALue     "}, // 269
    {"VAREXISTs "}, // 270
    {"VARUSED   "}, // 271
    {"VARUSEDC  "}, // 272
    {"VARUSEDL  "}, // 273
    {"VECADD    "}, // 274
    {"VECBYANG  "}, // 275
    {"VECROTATE "}, // 276
    {"VECSCALE  "}, // 277
    {"VECSUB    "}, // 278
    {"VERSION   "}, // 279
    {"WASTEMKRY "}, // 280
    {"WASTESHT  "}, // 281
    {"WASTESO   "}, // 282
    {"WASTETOT  "}, // 283
    {"WBOTtom   "}, // 284
    {"WIDth     "}, // 285
    {"WLEFt     "}, // 286
    {"WORD      "}, // 287
    {"WRIGht    "}, // 288
    {"WRITEABLE "}, // 289
    {"WSCALE    "}, // 290
    {"WTOP      "}, // 291
    {"XORD      "}, // 292
    {"YORD      "}, // 293
    {"          "}, // 294
    {"          "}, // 295
    {"          "}, // 296
    {"TCONcat   "}, // 297
    {"OR        "}, // 298
    {"AND       "}, // 299
    {"NOT       "}, // 300
    {"EQ        "}, // 301
    {"NE        "}, // 302
    {"LT        "}, // 303
    {"LE        "}, // 304
    {"GT        "}, // 305
    {"GE        "}, // 306
    {"TEXTVAL1  "}, // 307
    {"TEXTVAL   "}, // 308
    {"TEXTWID   "}, // 309
    {"ADD       "}, // 310
    {"SUB       "}, // 311
    {"MULt      "}, // 312
    {"DIV       "}, // 313
    {"UADD      "}, // 314
    {"USUB      "}, // 315
    {"TEXTIREF  "}, // 316
    {"CONCATINT "}, // 317
};

// Read by builtin number; the comment after each row gives the number of its first entry. For
// example, MAXimum is number 162, the third entry of the row marked 160, and has token 462. CENter
// and CENtre, numbers 44 and 45, are two spellings with the one token 38. The operators from 297
// on run upwards from 16 with a gap at UADD: ADD, number 310, is 29, while CONCATINT, number 317,
// is 35. A 0 marks an entry without a token, so 0 cannot serve as a token itself.
constexpr int16_t builtin_tokens[BUILTIN_COUNT] = {
    400, 376, 489, 359, 401, 394, 402, 393, 403, 404,  // 0
    387, 341, 281, 405, 352, 1333, 1334, 1306, 1307, 1308,  // 10
    1309, 1310, 1311, 1312, 1313, 1314, 1315, 1316, 1317, 1318,  // 20
    1319, 1320, 1321, 1322, 306, 307, 406, 271, 468, 353,  // 30
    333, 358, 295, 294, 38, 38, 371, 1330, 479, 486,  // 40
    39, 1325, 1326, 1327, 493, 494, 354, 1328, 1329, 0,  // 50
    40, 407, 313, 302, 303, 316, 317, 290, 314, 319,  // 60
    315, 291, 318, 320, 360, 390, 326, 263, 370, 261,  // 70
    1323, 343, 1324, 277, 344, 1300, 262, 408, 334, 336,  // 80
    410, 411, 467, 409, 41, 485, 490, 484, 412, 413,  // 90
    332, 414, 415, 416, 417, 418, 419, 398, 420, 477,  // 100
    377, 342, 361, 472, 1304, 1305, 396, 42, 265, 474,  // 110
    292, 293, 323, 322, 324, 321, 476, 43, 421, 385,  // 120
    498, 464, 492, 463, 422, 287, 288, 285, 483, 495,  // 130
    284, 475, 423, 286, 424, 264, 44, 388, 282, 280,  // 140
    383, 382, 355, 425, 426, 331, 499, 273, 272, 275,  // 150
    276, 274, 462, 384, 395, 461, 460, 347, 300, 299,  // 160
    298, 45, 427, 327, 397, 470, 325, 428, 429, 469,  // 170
    466, 269, 1332, 1331, 465, 340, 496, 308, 349, 279,  // 180
    430, 392, 431, 389, 46, 364, 365, 432, 433, 434,  // 190
    399, 1301, 1302, 1303, 391, 381, 337, 345, 362, 47,  // 200
    368, 356, 48, 435, 436, 437, 259, 260, 338, 278,  // 210
    296, 301, 328, 297, 289, 497, 473, 363, 373, 267,  // 220
    266, 268, 480, 482, 438, 304, 305, 439, 440, 441,  // 230
    49, 335, 442, 50, 443, 444, 445, 339, 0, 367,  // 240
    487, 446, 270, 488, 329, 330, 447, 351, 369, 448,  // 250
    450, 449, 478, 346, 348, 451, 357, 283, 452, 453,  // 260
    481, 374, 375, 372, 378, 350, 366, 379, 380, 471,  // 270
    310, 309, 311, 312, 454, 455, 456, 457, 458, 386,  // 280
    491, 459, 51, 52, 0, 0, 0, 16, 17, 18,  // 290
    19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  // 300
    29, 30, 31, 32, 0, 33, 34, 35,  // 310
};

namespace {

// Turns the token table round: the result is indexed by token and holds the builtin number. The
// array is much longer than the number of builtins because the tokens lie in separate ranges up to
// 1334, and the unused places between them stay at -1. For example, place 29 gets 310 (ADD) and
// place 349 gets 188 (NUMTEXT). A builtin number is at most 317, so it fits the 16-bit entries
// with room for the negative marker.
constexpr std::array<int16_t, BUILTIN_TOKEN_END> builtin_token_inverse()
{
    // The braces give the array a value from the start, which a constant expression needs before
    // C++20. The zeros are then replaced by -1, because 0 is a real builtin number (ABSolute) and
    // an unused token would otherwise lead to that function.
    std::array<int16_t, BUILTIN_TOKEN_END> numbers{};
    for (int16_t& n : numbers)
        n = -1;
    // Going upwards decides which builtin wins a shared token: the later write replaces the
    // earlier one, so token 38 ends as 45 (CENtre) and not 44. Entries with token 0 are passed
    // over, which keeps place 0 at -1. Since the table is worked out in a constant expression, a
    // token at or above BUILTIN_TOKEN_END would index past the array and stop the build, so the
    // limit has to grow together with the highest token.
    for (int b = 0; b < BUILTIN_COUNT; ++b)
        if (builtin_tokens[b] > 0)
            numbers[static_cast<std::size_t>(builtin_tokens[b])] = static_cast<int16_t>(b);
    // Places that no builtin claimed are still -1 here, for example 15, just below the first
    // operator token.
    return numbers;
}

}  // namespace

// Being constexpr, the table is filled while compiling, so it is ready before any start-up code
// runs and costs no work at run time. It follows the token table by itself: a changed token needs
// no second edit here. An index has to lie in 0 to BUILTIN_TOKEN_END - 1, as the array's own
// subscript makes no promise to check it.
constexpr std::array<int16_t, BUILTIN_TOKEN_END> builtin_token_numbers = builtin_token_inverse();

// Indexed by letter, A being 0. The letters G, K, Q and Z begin no builtin and hold 294, the
// number that also stands for "no builtin", so a search starting there is at the end of the named
// entries at once. The next letter's start is therefore not a dependable end of a run: F begins at
// 97 and G says 294, yet the F names stop at 109 and H begins at 110. Adding a name raises the
// start of each later letter that has names, and also the 294 if the named part grows.
constexpr int32_t builtin_letter_start[26] = {
    0, 14, 40, 77, 94, 97, 294, 110, 116, 144, 294, 145, 162,       // A..M
    176, 190, 194, 294, 207, 227, 254, 266, 269, 280, 292, 293, 294, // N..Z
};
