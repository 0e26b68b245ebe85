// The file kinds that cross the library's interface (what CCadApp::GetFileType
// answers). The kernel's file detection uses the same enumeration.
#pragma once

#include <cstdint>

// File kinds by signature.
enum zwsfileformat : int32_t {
    WSFMT_UNKNOWN = 0,
    WSFMT_WORKSPACE = 1,
    WSFMT_PAGESTORE = 2,
    WSFMT_EPSF = 3,
    WSFMT_DXF = 4,
    WSFMT_DDES = 5,
    WSFMT_TOSKEL = 6,
    WSFMT_HPGL = 7,
    WSFMT_CFF2 = 8,
    WSFMT_ELCEDE = 10,
    WSFMT_DDES3 = 11,
    WSFMT_ASHL = 12,
    WSFMT_PDF = 13,
    WSFMT_ODA = 14,
};

constexpr int impattr_column_len = 300;

// One attribute of an imported file (a layer, colour, pen or tool) cut into
// its four columns, as the import manager hands it to the host.
struct zimpattr {
    char column1[impattr_column_len];   // zero-terminated
    char column2[impattr_column_len];
    char column3[impattr_column_len];
    char column4[impattr_column_len];
    int32_t tuning_entry;               // matched tuning entry, -1 none (0 when handed out)
    int32_t rule_type;                  // user rule type the entry made, -1 none
};
static_assert(sizeof(zimpattr) == 1208, "the host sizes its array by this record");
