// Builtin name table: the 318 builtins of the design language's expressions,
// numbered by their index, with their minimum-abbreviation names, their I-code
// tokens and the per-letter start indexes used to resolve a name. Entries 0 to
// 293 are the named functions in alphabetical order, 294 to 296 are blank, 297
// to 317 are the operators, reached only through their tokens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One entry: the name in 10 characters, blank-padded, and a terminating zero.
// Upper-case letters spell the minimum abbreviation.
struct zbuiltinname {
    char name[11];
};
static_assert(sizeof(zbuiltinname) == 11, "builtin name entries are 11 bytes");

constexpr int BUILTIN_COUNT = 318;
// Entries from here on are never found by name; also the "no builtin" number.
constexpr int BUILTIN_NAMED_END = 294;
constexpr int BUILTIN_FIRST_OPERATOR = 297;

extern const zbuiltinname builtin_names[BUILTIN_COUNT];
// I-code token of each builtin; 0 for those never compiled (COOrd, STRing,
// UADD and the three blank entries). The tokens are part of compiled code
// stored in files and must not change.
inline constexpr int16_t builtin_tokens[BUILTIN_COUNT] = {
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

// Builtin tokens lie below this (16..52, 259..499, 1300..1334).
constexpr int BUILTIN_TOKEN_END = 1335;

constexpr std::array<int16_t, BUILTIN_TOKEN_END> builtin_token_inverse_make()
{
    std::array<int16_t, BUILTIN_TOKEN_END> numbers{};
    for (int16_t& n : numbers)
        n = -1;
    for (int b = 0; b < BUILTIN_COUNT; ++b)
        if (builtin_tokens[b] > 0)
            numbers[static_cast<std::size_t>(builtin_tokens[b])] = static_cast<int16_t>(b);
    return numbers;
}

// The builtin of each token, -1 for none; of builtins that share a token the
// later one. Built at compile time.
inline constexpr std::array<int16_t, BUILTIN_TOKEN_END> builtin_token_numbers = builtin_token_inverse_make();

// The builtin of a token (-1 for none), in constant expressions too.
constexpr int builtin_number_of_token(int token)
{
    return token > 0 && token < BUILTIN_TOKEN_END ? builtin_token_numbers[static_cast<std::size_t>(token)] : -1;
}
// First builtin beginning with each letter A..Z; 294 when none does.
extern const int32_t builtin_letter_start[26];
