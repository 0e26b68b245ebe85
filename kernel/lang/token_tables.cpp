// I-code token tables of the commands and option keywords, and the inverse
// tables of commands, keywords and builtins built from them at start-up.

#include "kernel/lang/token_tables.h"

#include "kernel/lang/builtin_names.h"
#include "kernel/core/level_records.h"
#include "kernel/core/zstate.h"

#include <algorithm>

// Maps commands and option keywords to the tokens used in compiled code, and maps tokens back to
// numbers. In the forward tables the position is the number and the entry is the token, so command
// 3 has token 930. The inverse arrays are indexed by token and filled from the forward tables,
// either by the start-up reset or by the first lookup that finds them unbuilt. Lookups then cost
// one range check and one array read. An unknown command token sets a message code, while an
// unknown keyword or builtin token just gives -1.
constexpr int16_t command_tokens[377] = {
    101, 1021, 826, 930, 931, 967, 700, 961, 962, 701,  // 0
    937, 952, 953, 702, 703, 958, 102, 817, 704, 908,  // 10
    874, 705, 819, 1004, 103, 1033, 911, 1013, 1014, 802,  // 20
    1015, 706, 707, 1022, 104, 844, 708, 791, 995, 905,  // 30
    996, 709, 975, 710, 813, 812, 814, 894, 895, 815,  // 40
    968, 925, 926, 912, 711, 936, 712, 972, 1035, 105,  // 50
    900, 898, 899, 904, 954, 713, 787, 832, 714, 106,  // 60
    107, 978, 955, 715, 829, 716, 717, 792, 108, 109,  // 70
    718, 797, 942, 785, 855, 719, 0, 0, 959, 980,  // 80
    981, 110, 720, 934, 0, 0, 0, 909, 0, 0,  // 90
    0, 848, 721, 0, 0, 875, 983, 111, 112, 1023,  // 100
    870, 799, 1030, 868, 1003, 998, 979, 977, 943, 722,  // 110
    876, 723, 984, 724, 933, 725, 854, 993, 1026, 113,  // 120
    726, 1001, 807, 994, 727, 1031, 806, 924, 969, 0,  // 130
    1011, 728, 729, 730, 944, 0, 114, 837, 731, 734,  // 140
    867, 733, 735, 736, 820, 843, 988, 737, 989, 738,  // 150
    987, 739, 991, 877, 878, 887, 879, 798, 1025, 919,  // 160
    921, 917, 918, 920, 922, 740, 833, 835, 834, 990,  // 170
    1034, 741, 742, 744, 745, 916, 1037, 743, 115, 746,  // 180
    747, 873, 748, 963, 964, 966, 965, 945, 971, 892,  // 190
    1006, 116, 1024, 948, 1020, 949, 929, 749, 866, 117,  // 200
    118, 847, 750, 831, 788, 751, 790, 752, 753, 119,  // 210
    840, 120, 830, 872, 845, 786, 754, 1010, 755, 880,  // 220
    927, 902, 1016, 1017, 903, 1018, 756, 1028, 732, 757,  // 230
    881, 890, 758, 759, 760, 985, 992, 986, 1000, 950,  // 240
    946, 1038, 1039, 818, 1002, 121, 973, 1036, 974, 841,  // 250
    849, 850, 852, 856, 851, 853, 1029, 1040, 1041, 122,  // 260
    869, 846, 123, 124, 125, 761, 762, 763, 126, 836,  // 270
    839, 914, 795, 127, 0, 928, 882, 809, 764, 976,  // 280
    913, 765, 805, 938, 0, 766, 767, 768, 939, 940,  // 290
    794, 796, 906, 923, 907, 982, 769, 957, 824, 897,  // 300
    821, 825, 822, 823, 770, 771, 772, 773, 999, 970,  // 310
    0, 0, 0, 0, 886, 883, 827, 941, 956, 1032,  // 320
    997, 774, 810, 896, 811, 804, 893, 932, 1009, 910,  // 330
    816, 775, 1019, 1007, 1008, 776, 901, 838, 777, 778,  // 340
    889, 951, 871, 1012, 0, 960, 779, 884, 808, 1027,  // 350
    935, 780, 781, 1005, 891, 803, 947, 828, 793, 782,  // 360
    888, 783, 885, 842, 784, 128, 0,  // 370
};

// Positions are keyword numbers and must not shift: keyword 0 has token 500 and keyword 290 has
// token 61. Positions 28 and 29 share token 69, which the inverse table has to settle.
constexpr int16_t keyword_tokens[291] = {
    500, 1114, 62, 501, 63, 502, 64, 503, 616, 684,  // 0
    504, 677, 1152, 505, 506, 65, 1115, 668, 1116, 669,  // 10
    678, 507, 66, 1110, 1111, 67, 68, 1105, 69, 69,  // 20
    70, 71, 1135, 689, 694, 596, 508, 600, 601, 1128,  // 30
    676, 675, 604, 1158, 690, 509, 523, 617, 618, 622,  // 40
    510, 511, 512, 660, 513, 514, 1126, 1127, 626, 627,  // 50
    628, 629, 630, 1136, 1143, 515, 631, 632, 1106, 1109,  // 60
    695, 633, 634, 72, 1125, 516, 1134, 662, 635, 517,  // 70
    636, 637, 638, 639, 640, 641, 642, 643, 644, 645,  // 80
    615, 658, 1113, 1121, 597, 649, 614, 1148, 518, 519,  // 90
    612, 520, 1154, 1140, 521, 1153, 522, 73, 1104, 1107,  // 100
    607, 74, 1139, 624, 608, 1156, 664, 524, 1102, 75,  // 110
    688, 598, 682, 1129, 525, 1145, 625, 609, 602, 1150,  // 120
    680, 526, 619, 621, 1108, 529, 530, 531, 76, 77,  // 130
    663, 1151, 1123, 532, 623, 533, 528, 595, 534, 535,  // 140
    78, 79, 536, 670, 667, 671, 665, 537, 655, 538,  // 150
    611, 691, 686, 687, 539, 542, 679, 650, 80, 540,  // 160
    81, 1132, 1133, 683, 594, 610, 620, 541, 543, 544,  // 170
    599, 593, 592, 659, 545, 547, 548, 549, 657, 550,  // 180
    551, 552, 1103, 527, 1146, 553, 1112, 554, 1124, 555,  // 190
    556, 651, 652, 647, 82, 1100, 557, 558, 559, 83,  // 200
    1141, 653, 1122, 603, 656, 560, 84, 1155, 561, 1138,  // 210
    562, 661, 563, 564, 85, 565, 685, 566, 567, 1157,  // 220
    568, 569, 1131, 570, 571, 572, 1149, 573, 1142, 681,  // 230
    574, 666, 575, 605, 576, 1120, 1119, 1147, 674, 606,  // 240
    1117, 577, 578, 648, 579, 673, 672, 580, 581, 1144,  // 250
    86, 1130, 546, 582, 87, 88, 89, 696, 583, 90,  // 260
    91, 654, 646, 1118, 584, 92, 1101, 585, 586, 587,  // 270
    588, 1137, 589, 692, 590, 93, 591, 94, 613, 693,  // 280
    61,  // 290
};

namespace {

// Each size is one more than the greatest token, because tokens index the inverse arrays directly.
// A new token above these ends needs a larger size here, and a new command token must also fit the
// ranges tested in command_of_token.
constexpr int COMMAND_TOKEN_END = 1042;   // command tokens 101..128, 700..1041
constexpr int KEYWORD_TOKEN_END = 1159;   // keyword tokens 61..94, 500..696, 1100..1158
constexpr int BUILTIN_TOKEN_END = 1335;   // builtin tokens 16..52, 259..499, 1300..1334

int16_t command_by_token[COMMAND_TOKEN_END];
int16_t keyword_by_token[KEYWORD_TOKEN_END];
int16_t builtin_by_token[BUILTIN_TOKEN_END];
// Before the build the arrays hold zeros, which would read as command, keyword or builtin 0, so
// this flag has to be checked before any lookup.
bool inverse_built = false;

// Later entries overwrite earlier ones for a shared token.
void inverse_build()
{
    // The filler is -1 because 0 is a valid number in all three tables. Token values that no entry
    // uses keep it.
    std::fill(std::begin(command_by_token), std::end(command_by_token), int16_t{-1});
    std::fill(std::begin(keyword_by_token), std::end(keyword_by_token), int16_t{-1});
    std::fill(std::begin(builtin_by_token), std::end(builtin_by_token), int16_t{-1});
    for (int b = 0; b < BUILTIN_COUNT; ++b)
        if (builtin_tokens[b] > 0)
            builtin_by_token[builtin_tokens[b]] = static_cast<int16_t>(b);
    for (int k = 0; k <= 290; ++k)
        if (keyword_tokens[k] > 0)
            keyword_by_token[keyword_tokens[k]] = static_cast<int16_t>(k);
    // This has to follow the loop, which leaves 29 here because position 29 is written after 28.
    keyword_by_token[69] = 28;   // the shared token decodes as "CENter"
    // Entries of 0 are skipped, so commands without a token never enter the inverse table. The
    // smallest real command token is 101, well above the limit tested here.
    for (int c = 0; c <= 376; ++c)
        if (command_tokens[c] > 2)
            command_by_token[command_tokens[c]] = static_cast<int16_t>(c);
    inverse_built = true;
}

// Lets a lookup work even if it runs before the start-up reset; later calls cost one test.
inline void inverse_ensure()
{
    if (!inverse_built)
        inverse_build();
}

} // namespace

// Writes through the global state record, which must exist before this is called. The inverse
// tables are rebuilt unconditionally, and repeating that is harmless because their sources are
// constant.
void tokentab_init()
{
    zstate_rec* z = zstate;
    z->cmdlen = 0;
    z->tok_len = 0;
    msgcode_clear();
    z->msgcol = 4095;
    // Command 376 has no token, and command_of_token also returns it for a token it cannot decode,
    // so it stands for no command in both places.
    z->command = 376;
    z->act_depth = 0;
    // The sentinel occupies entry 0 while the depth is 0, so the stack counts as empty although
    // its first entry is filled.
    act_sentinel_init(&z->act_stack[0]);
    z->source_len = 0;
    z->line_column = 0;
    z->saved_line_len = 0;
    inverse_build();
}

int command_of_token(int token)
{
    inverse_ensure();
    // Clearing first means a code found afterwards comes from this call. A caller can therefore
    // tell success from failure by the message code as well as by the result 376.
    msgcode_clear();
    // The range test comes before the array read, so negative or oversized tokens never become an
    // index. Token 500 fails here, while token 100 passes but has no command, so both end in
    // AICODE.
    bool in_range = (token >= 100 && token <= 128) || (token >= 700 && token <= 1041);
    if (in_range && command_by_token[token] >= 0)
        return command_by_token[token];
    msgcode_set("AICODE");
    return 376;
}

int keyword_of_token(int token)
{
    inverse_ensure();
    // Token 695 gives keyword 60. Token 95 is within bounds but unused, so it gives the filler -1,
    // the same answer as a token out of bounds. The message code is left alone.
    return token > 0 && token < KEYWORD_TOKEN_END ? keyword_by_token[token] : -1;
}

int builtin_of_token(int token)
{
    inverse_ensure();
    // Works like the keyword lookup with its own bound: 1334 is the last token read from the
    // array, and 1335 gives -1 without a read.
    return token > 0 && token < BUILTIN_TOKEN_END ? builtin_by_token[token] : -1;
}
