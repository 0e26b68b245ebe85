// Command and option-keyword tables and their lookups. The entries, their
// numbers and their order are part of compiled code and of stored files: an
// entry is never moved. Keyword 97 stands out of alphabetical order and is
// never reached by the search; plural forms stand before their singulars.

#include "kernel/lang/command_tables.h"

#include <array>
#include <cstddef>

constexpr zkeyword keyword_table[KW_TABLE_SIZE] = {
    {"ABOut     "}, // 0
    {"ABOUTLINE "}, // 1
    {"ALL       "}, // 2
    {"APPend    "}, // 3
    {"ARC       "}, // 4
    {"ARRow     "}, // 5
    {"AT        "}, // 6
    {"AXIs      "}, // 7
    {"BEZIERs   "}, // 8
    {"BITMAP    "}, // 9
    {"BLEnd     "}, // 10
    {"BNUMDEF   "}, // 11
    {"BORDER    "}, // 12
    {"BOTtom    "}, // 13
    {"BRIdges   "}, // 14
    {"BRIdge    "}, // 15
    {"BRIINSET  "}, // 16
    {"BRINUM    "}, // 17
    {"BRIPOS    "}, // 18
    {"BRIWIDTH  "}, // 19
    {"BWIDDEF   "}, // 20
    {"BWZ       "}, // 21
    {"BY        "}, // 22
    {"BYANGLE   "}, // 23
    {"BYLENGTH  "}, // 24
    {"BYX       "}, // 25
    {"BYY       "}, // 26
    {"CALCEXPr  "}, // 27
    {"CENter    "}, // 28
    {"CENtre    "}, // 29
    {"CENTERX   "}, // 30
    {"CENTERY   "}, // 31
    {"CFF2      "}, // 32
    {"CHAIN     "}, // 33
    {"CHAINTYPE "}, // 34
    {"CHECK     "}, // 35
    {"CIRcle    "}, // 36
    {"CLAss     "}, // 37
    {"CLAsses   "}, // 38
    {"CMTYPE    "}, // 39
    {"CMYK      "}, // 40
    {"COLORS    "}, // 41
    {"COLOR     "}, // 42
    {"COMMENT   "}, // 43
    {"COMPPLOT  "}, // 44
    {"CONstruct "}, // 45
    {"CONTinue  "}, // 46
    {"CONTROL1  "}, // 47
    {"CONTROL2  "}, // 48
    {"CONVLP5   "}, // 49
    {"COOrd     "}, // 50
    {"CORners   "}, // 51
    {"CORner    "}, // 52
    {"COUNTER   "}, // 53
    {"CP        "}, // 54
    {"CS        "}, // 55
    {"CSDIAM    "}, // 56
    {"CSSUBTYPE "}, // 57
    {"DCENRISE  "}, // 58
    {"DCENRUN   "}, // 59
    {"DCENX     "}, // 60
    {"DCENXY    "}, // 61
    {"DCENY     "}, // 62
    {"DDES2     "}, // 63
    {"DDES3     "}, // 64
    {"DELete    "}, // 65
    {"DENDANG   "}, // 66
    {"DENDXY    "}, // 67
    {"DESC      "}, // 68
    {"DEVICE    "}, // 69
    {"DEVSIZE   "}, // 70
    {"DFROMX    "}, // 71
    {"DFROMY    "}, // 72
    {"DIAmeter  "}, // 73
    {"DIAMETERY "}, // 74
    {"DIMension "}, // 75
    {"DIMROUND  "}, // 76
    {"DIVPT     "}, // 77
    {"DLENGTH   "}, // 78
    {"DN        "}, // 79
    {"DRISE     "}, // 80
    {"DRUN      "}, // 81
    {"DSNHORIZ  "}, // 82
    {"DSNVERT   "}, // 83
    {"DSTANG    "}, // 84
    {"DTHRUX    "}, // 85
    {"DTHRUXY   "}, // 86
    {"DTHRUY    "}, // 87
    {"DTOX      "}, // 88
    {"DTOY      "}, // 89
    {"DXF       "}, // 90
    {"EITHER    "}, // 91
    {"ELCEDE    "}, // 92
    {"EMBED     "}, // 93
    {"EMPTY     "}, // 94
    {"ENDPT     "}, // 95
    {"EPSF      "}, // 96
    {"OVRASVG   "}, // 97
    {"EXCept    "}, // 98
    {"EXEcute   "}, // 99
    {"EXPAND    "}, // 100
    {"EXTend    "}, // 101
    {"EXTGAP    "}, // 102
    {"EXTLEN    "}, // 103
    {"FCC       "}, // 104
    {"FCMYK     "}, // 105
    {"FCN       "}, // 106
    {"FILe      "}, // 107
    {"FILENUM   "}, // 108
    {"FILETYPE  "}, // 109
    {"FILL      "}, // 110
    {"FINish    "}, // 111
    {"FLAT      "}, // 112
    {"FNAMEs    "}, // 113
    {"FONt      "}, // 114
    {"FONTTWO   "}, // 115
    {"FONTTYPE  "}, // 116
    {"FORmat    "}, // 117
    {"FORMAT2   "}, // 118
    {"FROm      "}, // 119
    {"FSTYLE    "}, // 120
    {"GAP       "}, // 121
    {"GAPANGle  "}, // 122
    {"GENTYPEs  "}, // 123
    {"GET       "}, // 124
    {"GNC       "}, // 125
    {"GOSUB     "}, // 126
    {"GRAPHics  "}, // 127
    {"GROUP     "}, // 128
    {"HEADSIZE  "}, // 129
    {"HEADTYPE  "}, // 130
    {"HORizontal"}, // 131
    {"IMAGEs    "}, // 132
    {"INAMEs    "}, // 133
    {"INCH      "}, // 134
    {"INClude   "}, // 135
    {"INClude   "}, // 136
    {"INItial   "}, // 137
    {"ITEms     "}, // 138
    {"ITEm      "}, // 139
    {"ITEMREF   "}, // 140
    {"JOIN      "}, // 141
    {"JPEG      "}, // 142
    {"KEEp      "}, // 143
    {"LASSO     "}, // 144
    {"LASt      "}, // 145
    {"LAYERs    "}, // 146
    {"LAYOUT    "}, // 147
    {"LEFt      "}, // 148
    {"LENgths   "}, // 149
    {"LENgth    "}, // 150
    {"LEVel     "}, // 151
    {"LINes     "}, // 152
    {"LINLEN    "}, // 153
    {"LINPOI    "}, // 154
    {"LINROT    "}, // 155
    {"LINTYPE   "}, // 156
    {"LN        "}, // 157
    {"LONG      "}, // 158
    {"LOOp      "}, // 159
    {"LOWercase "}, // 160
    {"LPFLAT    "}, // 161
    {"LPLAYOUT  "}, // 162
    {"LPONEUP   "}, // 163
    {"MANdatory "}, // 164
    {"MASk      "}, // 165
    {"METAFILE  "}, // 166
    {"MIDPT     "}, // 167
    {"MOVe      "}, // 168
    {"NEAr      "}, // 169
    {"NEGate    "}, // 170
    {"NICKLEFT  "}, // 171
    {"NICKRIGHT "}, // 172
    {"NICKWIDTH "}, // 173
    {"NOECHO    "}, // 174
    {"NOGRAPHics"}, // 175
    {"NOGROUP   "}, // 176
    {"NOPACK    "}, // 177
    {"OFF       "}, // 178
    {"OFFset    "}, // 179
    {"OFFSET2   "}, // 180
    {"OLD       "}, // 181
    {"ON        "}, // 182
    {"ONEUP     "}, // 183
    {"OPTional  "}, // 184
    {"ORIents   "}, // 185
    {"ORIent    "}, // 186
    {"ORIgin    "}, // 187
    {"OURUN     "}, // 188
    {"OUTput    "}, // 189
    {"OVERview  "}, // 190
    {"PAPer     "}, // 191
    {"PARALLEL  "}, // 192
    {"PARAMeter "}, // 193
    {"PDF       "}, // 194
    {"PEN       "}, // 195
    {"PICKUP    "}, // 196
    {"PIPe      "}, // 197
    {"PNG       "}, // 198
    {"POIntages "}, // 199
    {"POIntage  "}, // 200
    {"POINTSEL  "}, // 201
    {"POINTSNAP "}, // 202
    {"POPUP     "}, // 203
    {"POSition  "}, // 204
    {"POSTYPE   "}, // 205
    {"PROcess   "}, // 206
    {"PULldown  "}, // 207
    {"RADiuss   "}, // 208
    {"RADius    "}, // 209
    {"RDSUFFIX  "}, // 210
    {"RECT      "}, // 211
    {"REEMBED   "}, // 212
    {"REGROUP   "}, // 213
    {"RELAX     "}, // 214
    {"REPrint   "}, // 215
    {"REVerse   "}, // 216
    {"RGBCOLOR  "}, // 217
    {"RIGht     "}, // 218
    {"ROTARY    "}, // 219
    {"ROTate    "}, // 220
    {"RULE      "}, // 221
    {"SC        "}, // 222
    {"SCAle     "}, // 223
    {"SECtion   "}, // 224
    {"SELection "}, // 225
    {"SHAPE     "}, // 226
    {"SIZes     "}, // 227
    {"SIZe      "}, // 228
    {"SIZETWO   "}, // 229
    {"SLAnts    "}, // 230
    {"SLAnt     "}, // 231
    {"SLOTWIDTH "}, // 232
    {"SN        "}, // 233
    {"SNAmes    "}, // 234
    {"SNAme     "}, // 235
    {"SOFTSTYLE "}, // 236
    {"SPEed     "}, // 237
    {"SPLIT     "}, // 238
    {"STARTPT   "}, // 239
    {"STEp      "}, // 240
    {"STRAIGHT  "}, // 241
    {"STRetch   "}, // 242
    {"STROKE    "}, // 243
    {"STYle     "}, // 244
    {"SUBTYPEs  "}, // 245
    {"SUBTYPE   "}, // 246
    {"SVG       "}, // 247
    {"SWIDths   "}, // 248
    {"SWIDth    "}, // 249
    {"TACKTYPE  "}, // 250
    {"TCC       "}, // 251
    {"TCN       "}, // 252
    {"TEAROFF   "}, // 253
    {"TERminate "}, // 254
    {"TEXROT    "}, // 255
    {"TEXSIZE   "}, // 256
    {"TEXts     "}, // 257
    {"TEXt      "}, // 258
    {"THROARC   "}, // 259
    {"THRough   "}, // 260
    {"TIFF      "}, // 261
    {"TILE      "}, // 262
    {"TIMes     "}, // 263
    {"TO        "}, // 264
    {"TO        "}, // 265
    {"TOLine    "}, // 266
    {"TOOL      "}, // 267
    {"TOP       "}, // 268
    {"TOX       "}, // 269
    {"TOY       "}, // 270
    {"TRANSPT   "}, // 271
    {"TUNE      "}, // 272
    {"TWOSIDED  "}, // 273
    {"TYPes     "}, // 274
    {"TYPe      "}, // 275
    {"UNITTYPE  "}, // 276
    {"UPDate    "}, // 277
    {"UPPercase "}, // 278
    {"VALues    "}, // 279
    {"VARiable  "}, // 280
    {"VDS1      "}, // 281
    {"VERtical  "}, // 282
    {"WGRAIN    "}, // 283
    {"WIDths    "}, // 284
    {"WIDth     "}, // 285
    {"WINdow    "}, // 286
    {"WITh      "}, // 287
    {"WSCALE    "}, // 288
    {"WSIDE     "}, // 289
    {"~~~~~~~~~~"}, // 290
};

constexpr int32_t command_letter_start[26] = {
    0, 17, 32, 67, 93, 113, 124, 134, 139, 147, 149, 152, 182,       // A..M
    227, 237, 251, 376, 277, 305, 342, 357, 363, 369, 373, 376, 374, // N..Z
};

constexpr int32_t keyword_letter_start[26] = {
    0, 8, 27, 58, 91, 104, 121, 129, 132, 141, 143, 144, 164,        // A..M
    169, 178, 191, 290, 208, 222, 250, 276, 279, 283, 290, 290, 290, // N..Z
};

namespace {

// Upper-cases a table character the way the search does: every byte at or
// above "a" loses 32. Compared as signed bytes.
constexpr signed char entry_upper(char c)
{
    signed char s = static_cast<signed char>(c);
    return s >= 'a' ? static_cast<signed char>(s - 32) : s;
}

// The tables' words upper-cased once, at compile time, for the scan.
template <typename Entry, std::size_t N>
struct upper_words {
    signed char w[N][10];
    constexpr explicit upper_words(const Entry (&table)[N]) : w()
    {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t p = 0; p < 10; ++p)
                w[i][p] = entry_upper(table[i].word[p]);
    }
};

constexpr upper_words<zcmdentry, CMD_TABLE_SIZE> COMMAND_UPPER(command_table);
constexpr upper_words<zkeyword, KW_TABLE_SIZE> KEYWORD_UPPER(keyword_table);

// The shared search over a table whose end entry sorts above every letter and
// digit. word holds at least maxlen characters; n counts those before the
// first blank.
template <typename Entry, std::size_t N>
int table_search(const Entry* table, const upper_words<Entry, N>& upper, const int32_t* starts, int end_entry,
                 const char* word, int maxlen)
{
    int n = 0;
    while (n < maxlen && word[n] != ' ')
        ++n;
    char first = word[0];
    if (first < 'A' || first > 'Z')
        return end_entry;
    int cur = starts[first - 'A'];
    if (cur >= end_entry)
        return end_entry;
    for (int p = 1; p < n; ++p) {
        signed char w = static_cast<signed char>(word[p]);
        while (cur < end_entry && upper.w[cur][p] < w)
            ++cur;
    }
    for (;;) {
        const signed char* e = upper.w[cur];
        for (int p = 0; p < n; ++p)
            if (e[p] != static_cast<signed char>(word[p]))
                return end_entry;
        // A required letter after the typed part: the word is too short for
        // this entry; a later one (a singular after its plural) may still fit.
        char after = table[cur].word[n];
        if (after >= 'A' && after <= 'Z' && cur < end_entry) {
            ++cur;
            continue;
        }
        return cur;
    }
}

} // namespace

namespace {

// The characters of a table word before its first blank.
template <typename Entry>
constexpr std::size_t word_length(const Entry& e)
{
    std::size_t n = 0;
    while (n < 10 && e.word[n] != ' ' && e.word[n] != '\0')
        ++n;
    return n;
}

// Whether word a sorts before word b: byte by byte as unsigned characters, a
// word before the longer words it begins.
template <typename Entry>
constexpr bool word_before(const Entry& a, const Entry& b)
{
    const std::size_t na = word_length(a);
    const std::size_t nb = word_length(b);
    for (std::size_t i = 0; i < na && i < nb; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a.word[i]);
        const unsigned char cb = static_cast<unsigned char>(b.word[i]);
        if (ca != cb)
            return ca < cb;
    }
    return na < nb;
}

// The first Count numbers of a table in the order of their words, equal
// words in table order; sorted at compile time.
template <std::size_t Count, typename Entry, std::size_t N>
constexpr std::array<uint16_t, Count> word_order(const Entry (&table)[N])
{
    std::array<uint16_t, Count> at{};
    for (std::size_t i = 0; i < Count; ++i) {
        std::size_t j = i;
        while (j > 0 && word_before(table[i], table[at[j - 1]])) {
            at[j] = at[j - 1];
            --j;
        }
        at[j] = static_cast<uint16_t>(i);
    }
    return at;
}

} // namespace

constexpr std::array<uint16_t, CMD_COUNT> command_word_order = word_order<CMD_COUNT>(command_table);
constexpr std::array<uint16_t, KW_COUNT> keyword_word_order = word_order<KW_COUNT>(keyword_table);

int command_find(const char* word)
{
    return table_search(command_table, COMMAND_UPPER, command_letter_start, CMD_NONE, word, 10);
}

int keyword_find(const char* word)
{
    return table_search(keyword_table, KEYWORD_UPPER, keyword_letter_start, KW_NONE, word, 9);
}

// Keyword entries hold only ASCII letters and digits, so a byte of 128 or more
// never matches whatever its case: upper-casing the single-byte letters gives
// the same result as the code page's multibyte rules.
int keyword_find_cstr(const char* text)
{
    std::size_t len = 0;
    while (len < 10 && text[len] != '\0')
        ++len;
    if (len < 2 || len > 9)
        return KW_NONE;
    char word[10];
    for (std::size_t i = 0; i < 10; ++i) {
        char c = i < len ? text[i] : ' ';
        word[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return keyword_find(word);
}
