// Tests of the import kinds: 3D-model kinds by extension, format names and
// codes, variable prefixes and tuning columns.

#include "kernel/exchange/import_kinds.h"

#include <gtest/gtest.h>

#include "KVDLib/kvdlib_filekind.h"

namespace {

// Looks up kinds by file extension, by format name and by kind code, and compares each answer with
// a fixed table or value. Extensions match in either case, a version number may follow .prt or
// .asm, and a dot in a directory name does not count.
TEST(ImportKinds, ModelKindsFormatNamesAndColumns)
{
    struct Case {
        const char* name;
        int kind;
    };
    const Case models[] = {
        {"a.prt.12", 43}, {"b.STEP", 39}, {"noext", 0}, {"x.asm", 43}, {"C.Sldprt", 45},
        {"m.msh", 31},    {"p.x_t", 63},  {"v.doc", 0}, {"dir.v2/noext", 0}, {"k.ASM.3", 43},
    };
    for (const Case& c : models)
        EXPECT_EQ(file_3d_model_kind(c.name), c.kind) << c.name;
    EXPECT_EQ(file_3d_model_kind(nullptr), 0);

    EXPECT_EQ(import_match_columns(WSFMT_ELCEDE), 3);
    EXPECT_EQ(import_match_columns(WSFMT_DDES3), 4);
    EXPECT_EQ(import_match_columns(WSFMT_HPGL), 2);
    EXPECT_EQ(import_match_columns(WSFMT_DXF), 3);

    for (int kind : {3, 4, 5, 6, 7, 8, 10, 11, 13, 14}) {
        const char* name = import_format_name(kind);
        // TOSKEL stays out of the trip from kind to name and back; its code is looked up below
        // from a literal name.
        if (kind != WSFMT_TOSKEL) {
            EXPECT_EQ(import_format_code(name), kind) << name;
        }
    }
    EXPECT_EQ(import_format_code("tOsKeL"), WSFMT_TOSKEL);
    EXPECT_EQ(import_format_code("KVD"), -1);
    // Twenty-one characters, over the limit of 19.
    EXPECT_EQ(import_format_code("DXFDXFDXFDXFDXFDXFDXF"), -1);
    EXPECT_STREQ(import_var_prefix(WSFMT_TOSKEL), "DDES.");
    EXPECT_STREQ(import_var_prefix(WSFMT_ELCEDE), "ELC.");
    EXPECT_STREQ(import_var_prefix(WSFMT_ASHL), "");
    EXPECT_STREQ(import_format_name(WSFMT_WORKSPACE), "");
}

}  // namespace
