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
