// The Kelx builtins as a script reaches them: the built module loaded through
// the runtime's loader, calls made with value words, the control's stand-in
// scripted and its call log read back. Documents are made and read back
// through KVDLibShared, the same kernel the stand-in opens them with.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "KVDLib/kvd_reader.h"
#include "KVDLib/kvd_writer.h"
#include "platform/kelx/kelx_control.h"
#include "platform/zvlshr/zvlshr.h"

using namespace KVDLib;

namespace {

// The expected texts are written out here as the second element of a [-1, text] pair. The module's
// library exports nothing but its entry, so the constants declared in kelx_state.h cannot be
// reached from a test, and a change of wording in the module has to be repeated in these three
// lines.
const char* const NO_CONTROL = "Error: KEL-X Control not Initialized";
const char* const NO_PLATE = "Error: KEL-X Plate not Initialized";
const char* const NO_LAYOUT = "Error: KEL-X Layout not Initialized";

// The length travels beside the bytes and the bytes are not converted, so an umlaut reaches the
// builtin in the encoding of this source. Tests of the 255-byte limit depend on the length being
// the exact byte count.
zvlobj S(const std::string& s)
{
    return cstr_obj(static_cast<int>(s.size()), s.c_str());
}
zvlobj I(long v)
{
    return zvl_int_obj(v);
}
zvlobj R(double v)
{
    return flt_obj(v);
}
// The array starts with nil in its slots and is then filled in place through the element pointer.
// Elements may differ in type, which the design-line tests use to mix integers, reals and a string
// in one array.
zvlobj A(std::vector<zvlobj> elements)
{
    zvlobj a = arr_obj(static_cast<int>(elements.size()), nil_obj());
    for (size_t i = 0; i < elements.size(); ++i)
        zvl_array_elements(a)[i] = elements[i];
    return a;
}

// The letters of a call's parameter types: s narrow text, h I2, l I4, f R4,
// d R8, b BOOL, v VARIANT; upper case for by-reference ones.
std::string letters(const kelx_call& c)
{
    std::string out;
    for (const kelx_logged_value& v : c.params) {
        // The codes are those of the KELX_ macros in kelx_state.h. A by-reference type is the
        // plain one with 0x40 added, as 0x02 becomes 0x42 and 0x0b becomes 0x4b. The capital S is
        // the exception to the letter pairs: 0x48 belongs to a BSTR, 0x08, and not to the narrow
        // text 0x0e.
        switch (v.vt) {
        case 0x0e: out += 's'; break;
        case 0x02: out += 'h'; break;
        case 0x03: out += 'l'; break;
        case 0x04: out += 'f'; break;
        case 0x05: out += 'd'; break;
        case 0x0b: out += 'b'; break;
        case 0x0c: out += 'v'; break;
        case 0x42: out += 'H'; break;
        case 0x43: out += 'L'; break;
        case 0x45: out += 'D'; break;
        case 0x48: out += 'S'; break;
        case 0x4b: out += 'B'; break;
        // An unlisted type still yields one letter, so the string keeps one letter for a parameter
        // and a comparison fails at the right position instead of sliding along.
        default: out += '?'; break;
        }
    }
    return out;
}

class Kelx : public ::testing::Test {
protected:
    void SetUp() override
    {
        kelx_reset();
        char why[256] = "";
        module_ = zvl_module_load(KELXBLTIN_PATH, "kelxbltin", why, sizeof why);
        ASSERT_NE(module_, nullptr) << why;
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kelxbltin_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the module may be
        // null here.
        if (module_ != nullptr)
            zvl_module_unload(module_);   // gives up every object the module held
        module_ = nullptr;
        // The count is read after the unload and before the reset. At this point the control,
        // plate, layout and tuning object must all have been given up by the module itself, so a
        // test that leaves them open also covers the release at unload.
        EXPECT_EQ(kelx_live_objects(), 0);
        zvl_runtime_end();
        kelx_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Calls a builtin; fails the test when the runtime refuses the call.
    zvlobj call(const char* name, std::vector<zvlobj> args = {})
    {
        // The arguments are taken by value because the runtime is given a plain pointer to them;
        // the vector keeps them in place for the length of the call.
        zvlobj r = zvl_call(module_, name, static_cast<int>(args.size()), args.data());
        // This is an EXPECT because an ASSERT macro can stand only in a function returning void. A
        // refused call is therefore recorded as a failure and its value still handed to the
        // caller.
        EXPECT_NE(r, zbltin_bad_args) << name;
        return r;
    }
    // Same call without the check, for tests that expect zbltin_bad_args as the answer.
    zvlobj call_status(const char* name, std::vector<zvlobj> args = {})
    {
        return zvl_call(module_, name, static_cast<int>(args.size()), args.data());
    }

    // Reads the first element without looking at the type, so the value must be known to be an
    // array whose first element is an integer.
    static long status_of(zvlobj pair) { return zvl_int(zvl_array_elements(pair)[0]); }
    static std::string text_of(zvlobj pair, int i = 1)
    {
        zvlobj v = zvl_array_elements(pair)[i];
        // A value that is not a string turns into its type number in angle brackets. The
        // comparison then fails with a readable message instead of reading a nil or a number as
        // text.
        return zvl_type(v) == ZVL_STRING ? zvl_string(v) : "<" + std::to_string(zvl_type(v)) + ">";
    }
    static bool is_nil(zvlobj v) { return zvl_type(v) == ZVL_NIL; }
    // A null text stands for an expected nil, which is how success without a value is answered.
    // Just the first two elements are looked at, so longer answers pass as well.
    static void expect_pair(zvlobj r, long status, const char* text, const char* what)
    {
        // The elements may be read only once the value is known to be an array. A failing ASSERT
        // leaves this helper alone; the calling test goes on with its next statement.
        ASSERT_EQ(zvl_type(r), ZVL_ARRAY) << what;
        EXPECT_EQ(status_of(r), status) << what;
        if (text == nullptr)
            EXPECT_TRUE(is_nil(zvl_array_elements(r)[1])) << what;
        else
            EXPECT_EQ(text_of(r), text) << what;
    }

    // A layout holding a line, arcs of sweep -90, 180 and 270 and a bezier
    // from (200, 0) to (230, 0) with controls (205, 20) and (225, 20).
    std::string make_layout(const char* name)
    {
        CCadApp app;
        std::unique_ptr<CCadDoc> doc(app.CreateNewDocument("", CADDOC_DESIGN));
        {
            // The writer lives in a block of its own so that its destructor has run before the
            // drawing is handed to the manufacturing document below.
            CCreateKvd writer(dynamic_cast<CCadDesDoc*>(doc.get()), false);
            writer.OutputLine(0, 0, 100, 0);
            // The fifth number is the radius, negative for clockwise, and the last picks the
            // larger arc. From (100, 0) to (110, 10) with -10 the centre is (110, 0), and the arc
            // runs from 180 degrees down to 90, a sweep of -90.
            writer.OutputArc1(100, 0, 110, 10, -10, 0);   // a quarter clockwise
            // The chord from (0, 50) to (20, 50) is 20 long, twice the radius, so the centre is
            // its middle, (10, 50), and the larger-arc choice has no meaning.
            writer.OutputArc1(0, 50, 20, 50, 10, 0);      // a half circle
            // Two anticlockwise arcs of radius 10 join these ends: 90 degrees about (50, 60) and
            // 270 degrees about (60, 50). The final 1 selects the second.
            writer.OutputArc1(50, 50, 60, 60, 10, 1);     // three quarters
            writer.OutputBezier(200, 0, 230, 0, 205, 20, 225, 20);
        }
        // The layout is built from what the design document hands over, so nothing may be written
        // through doc after this line.
        CCadMfgDoc mfg(doc->ReleaseZDoc());
        std::string p = path(name);
        EXPECT_EQ(mfg.SaveDocument(p.c_str(), 0), 1);
        return p;
    }

    // The control loaded, the layout open, its plate and layout fetched.
    void open_layout()
    {
        // The steps build on one another: the control has to exist before a file can be opened,
        // and a plate can be fetched only while a design is open. The helper reports a failed step
        // but carries on, so the first failure in the output is the one to look at.
        std::string p = make_layout("plate.mfg");
        expect_pair(call("Kelx_LoadControl"), 0, nullptr, "load");
        expect_pair(call("Kelx_OpenDesign", {S(p)}), 0, nullptr, "open");
        expect_pair(call("Kelx_PlateMaking"), 0, nullptr, "plate");
        expect_pair(call("Kelx_Layout"), 0, nullptr, "layout");
    }

    zvlmodule* module_ = nullptr;
    std::string dir_;
};

// ---- The table ----

TEST_F(Kelx, TableHoldsTheBuiltinsWithTheirCountsAndTypes)
{
    // The expected list further down has 82 rows, distinct names, and each is looked up in the
    // module. Together with this count that rules out an entry the list doesn't know, so a new
    // builtin needs both numbers and a row.
    ASSERT_EQ(zvl_module_count(module_), 82);
    // The entry after the last is all zero bytes.
    const auto* end = reinterpret_cast<const unsigned char*>(zvl_module_entry(module_, 81) + 1);
    // Entry 81 is the last one, counting from zero, so adding 1 to its address gives the closing
    // entry. It is compared byte by byte, which also covers any padding in the structure.
    for (size_t i = 0; i < sizeof(zbltinentry); ++i)
        EXPECT_EQ(end[i], 0) << "byte " << i;
    struct Row {
        const char* name;
        int count;            // -1: variable
        const char* types;    // i integer, r real, s string, a array
    };
    // A row with a variable count carries no type letters, so its four type slots are expected to
    // be 0. Builtins of that kind check their arguments themselves, as the refusals in the later
    // tests show.
    const Row rows[] = {
        {"Kelx_LoadControl", 0, ""}, {"Kelx_PlateMaking", 0, ""}, {"Kelx_Layout", 0, ""},
        {"KelxLayout_Release", 0, ""}, {"Kelx_ImportTuning", 0, ""}, {"Kelx_StartRecord", 1, "s"},
        {"Kelx_EndRecord", 0, ""},
        // the control's methods
        {"Kelx_GetCADVersion", 0, ""}, {"Kelx_OpenDesign", 1, "s"}, {"Kelx_OpenDesignWithTuning", 2, "ss"},
        {"Kelx_CloseDesign", 0, ""}, {"Kelx_GetDesignType", 0, ""}, {"Kelx_GetWorkSpaceUnits", 0, ""},
        {"Kelx_GetErrorString", 0, ""}, {"Kelx_PlotDesign", 0, ""}, {"Kelx_RunStandard", 1, "i"},
        {"Kelx_RebuildDesign", 1, "i"}, {"Kelx_EndStandard", 0, ""}, {"Kelx_GetNumericVariable", 1, "s"},
        {"Kelx_GetNumericCode", 1, "s"}, {"Kelx_SetNumericVariable", 2, "sr"}, {"Kelx_GetTextVariable", 1, "s"},
        {"Kelx_GetTextCode", 1, "s"}, {"Kelx_SetTextVariable", 2, "ss"}, {"Kelx_SaveDesign", 2, "si"},
        {"Kelx_RegisterBitmap", 4, "ssii"}, {"Kelx_RegisterBitmapSide", -1, ""}, {"Kelx_GetDesignRevision", 0, ""},
        {"Kelx_SetAttendedMode", 1, "i"}, {"Kelx_getAttendedMode", 0, ""}, {"Kelx_SaveAsBitmap", 3, "sii"},
        {"Kelx_GetUnit", 0, ""}, {"Kelx_SetUnit", 1, "i"}, {"Kelx_GetPrintSide", 0, ""},
        {"Kelx_SetPrintSide", 1, "i"}, {"Kelx_GetGrainDirection", 0, ""}, {"Kelx_SetGrainDirection", 1, "i"},
        {"Kelx_SaveAs3DVRML", 1, "s"}, {"Kelx_SaveAs3DVRMLOpt", -1, ""}, {"Kelx_HasFoldAngles", 0, ""},
        {"Kelx_OutputDesign", 3, "sis"}, {"Kelx_SetStyleWorkspace", 1, "s"}, {"Kelx_SetCodeForEmbDesign", 2, "ii"},
        {"Kelx_SetCodeForManufacturing", 0, ""}, {"Kelx_GetDesignName", 0, ""},
        // plate, layout and tuning
        {"KelxPlate_GetNumEmbDesigns", 0, ""}, {"KelxPlate_GetEmbDesignName", 1, "i"},
        {"KelxPlate_GetEmbDesignNumberUp", 1, "i"}, {"KelxPlate_GetNumDesignPrintitems", 1, "i"},
        {"KelxPlate_GetPrintitemName", 2, "ii"}, {"KelxPlate_GetPrintitemNumberUp", 2, "ii"},
        {"KelxPlate_GetNumStations", 0, ""}, {"KelxPlate_GetTrimMargins", 0, ""}, {"KelxPlate_GetSheetSize", 0, ""},
        {"KelxPlate_InitDesignLineScan", 3, "iii"}, {"KelxPlate_InitTopLevelScan", 2, "ii"},
        {"KelxPlate_GetDesignLine", 0, ""}, {"KelxPlate_GetDesignText", 0, ""},
        {"KelxPlate_GetStationPosition", 1, "i"}, {"KelxPlate_GetStationPositionWithNegateX", 1, "i"},
        {"KelxPlate_GetErrorString", 0, ""}, {"KelxPlate_NewTemporaryDesign", 0, ""},
        {"KelxPlate_CloseTemporaryDesign", 0, ""}, {"KelxPlate_InitCoordinateList", 0, ""},
        {"KelxPlate_AddCoordinate", 2, "rr"}, {"KelxPlate_UndoCoordinate", 0, ""},
        {"KelxPlate_InitBleedToolScan", 2, "ir"}, {"KelxPlate_PutDesignLine", 3, "iia"},
        {"KelxLayout_SetSheetSize", -1, ""}, {"KelxLayout_AddOneup", 1, "s"},
        {"KelxLayout_ReturnMaxColumnsPerSheet", 1, "i"}, {"KelxLayout_ReturnMaxRowsPerSheet", 1, "i"},
        {"KelxLayout_Nest", 4, "iiii"}, {"KelxLayout_PlaceOneupOnSheet", -1, ""}, {"KelxLayout_ShrinkSheet", 2, "ii"},
        {"KelxLayout_ClearSheet", 0, ""}, {"KelxLayout_SetNestData", 4, "irri"}, {"KelxLayout_SetNestData2", -1, ""},
        {"KelxLayout_SecondaryGutterSupported", 0, ""}, {"KelxTune_RunFileDlg", 2, "is"},
        {"KelxTune_RunItemDlg", 2, "is"},
        // the export
        {"KelxPlate_ExportEmbDesign", 3, "iis"},
    };
    ASSERT_EQ(sizeof rows / sizeof rows[0], 82u);
    std::set<std::string> names;
    for (const Row& r : rows) {
        const zbltinentry* e = zvl_module_find(module_, r.name);
        ASSERT_NE(e, nullptr) << r.name;
        names.insert(r.name);
        EXPECT_EQ(e->tag, 0x38AD0u) << r.name;
        EXPECT_EQ(e->size, sizeof(zbltinentry)) << r.name;
        // A variable count is stored as 0xFFFF in the entry, while the rows here write it as -1.
        EXPECT_EQ(e->count, r.count < 0 ? 0xFFFFu : static_cast<uint32_t>(r.count)) << r.name;
        for (int k = 0; k < 4; ++k) {
            int want = 0;
            if (k < static_cast<int>(std::strlen(r.types))) {
                char c = r.types[k];
                // The entry's codes are 0 for an integer, 1 for a real, 4 for a string and 5 for
                // an array. An unused slot is 0 too, so it looks like an integer slot; the
                // argument count tells them apart. "sr" for example expects 4, 1, 0, 0.
                want = c == 'i' ? 0 : c == 'r' ? 1 : c == 's' ? 4 : 5;
            }
            EXPECT_EQ(e->types[k], want) << r.name << " argument " << k + 1;
        }
    }
    EXPECT_EQ(names.size(), 82u) << "every name once";
}

TEST_F(Kelx, TheLibraryExportsOnlyItsEntry)
{
    // nm lists the dynamic symbols the library defines. Any helper that becomes visible outside
    // the module appears as an additional name and fails the comparison below.
    const std::string cmd = std::string("nm -D --defined-only '") + KELXBLTIN_PATH + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::istringstream in(line);
        std::string addr, kind, name;
        // A line of nm for a defined symbol has an address, a kind letter and a name. A line that
        // does not split into three words is passed over.
        if (in >> addr >> kind >> name)
            names.insert(name);
    }
    // The exit status is checked ahead of the names, so a command that failed to run shows up as
    // that and not as a wrong set of exports.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(names, std::set<std::string>{"kelxbltin"});
}

// ---- Missing objects ----

TEST_F(Kelx, BuiltinsWithoutTheirObjectAnswerWhatIsMissing)
{
    struct Case {
        const char* name;
        std::vector<zvlobj> args;
    };
    // These run before any control is loaded. Kelx_PlateMaking and Kelx_Layout are listed here
    // because they are calls on the control, although what they fetch belongs to the other two
    // groups.
    const std::vector<Case> control = {
        {"Kelx_GetCADVersion", {}}, {"Kelx_OpenDesign", {S("a")}}, {"Kelx_OpenDesignWithTuning", {S("a"), S("t")}},
        {"Kelx_CloseDesign", {}}, {"Kelx_GetDesignType", {}}, {"Kelx_GetWorkSpaceUnits", {}},
        {"Kelx_GetErrorString", {}}, {"Kelx_PlotDesign", {}}, {"Kelx_RunStandard", {I(1)}},
        {"Kelx_RebuildDesign", {I(1)}}, {"Kelx_EndStandard", {}}, {"Kelx_GetNumericVariable", {S("W")}},
        {"Kelx_GetNumericCode", {S("W")}}, {"Kelx_SetNumericVariable", {S("W"), R(1)}},
        {"Kelx_GetTextVariable", {S("W")}}, {"Kelx_GetTextCode", {S("W")}}, {"Kelx_SetTextVariable", {S("W"), S("x")}},
        {"Kelx_SaveDesign", {S("p"), I(0)}}, {"Kelx_RegisterBitmap", {S("a"), S("b"), I(1), I(2)}},
        {"Kelx_RegisterBitmapSide", {S("a"), S("b"), I(1), I(2)}}, {"Kelx_GetDesignRevision", {}},
        {"Kelx_SetAttendedMode", {I(0)}}, {"Kelx_getAttendedMode", {}}, {"Kelx_SaveAsBitmap", {S("p"), I(1), I(2)}},
        {"Kelx_GetUnit", {}}, {"Kelx_SetUnit", {I(1)}}, {"Kelx_GetPrintSide", {}}, {"Kelx_SetPrintSide", {I(1)}},
        {"Kelx_GetGrainDirection", {}}, {"Kelx_SetGrainDirection", {I(1)}}, {"Kelx_SaveAs3DVRML", {S("p")}},
        {"Kelx_SaveAs3DVRMLOpt", {S("p")}}, {"Kelx_HasFoldAngles", {}}, {"Kelx_OutputDesign", {S("a"), I(1), S("b")}},
        {"Kelx_SetStyleWorkspace", {S("s")}}, {"Kelx_SetCodeForEmbDesign", {I(1), I(0)}},
        {"Kelx_SetCodeForManufacturing", {}}, {"Kelx_GetDesignName", {}},
        {"Kelx_PlateMaking", {}}, {"Kelx_Layout", {}},
    };
    const std::vector<Case> plate = {
        {"KelxPlate_GetNumEmbDesigns", {}}, {"KelxPlate_GetEmbDesignName", {I(1)}},
        {"KelxPlate_GetEmbDesignNumberUp", {I(1)}}, {"KelxPlate_GetNumDesignPrintitems", {I(1)}},
        {"KelxPlate_GetPrintitemName", {I(1), I(1)}}, {"KelxPlate_GetPrintitemNumberUp", {I(1), I(1)}},
        {"KelxPlate_GetNumStations", {}}, {"KelxPlate_GetTrimMargins", {}}, {"KelxPlate_GetSheetSize", {}},
        {"KelxPlate_InitDesignLineScan", {I(0), I(1), I(3)}}, {"KelxPlate_InitTopLevelScan", {I(0), I(0)}},
        {"KelxPlate_GetDesignLine", {}}, {"KelxPlate_GetDesignText", {}}, {"KelxPlate_GetStationPosition", {I(1)}},
        {"KelxPlate_GetStationPositionWithNegateX", {I(1)}}, {"KelxPlate_GetErrorString", {}},
        {"KelxPlate_NewTemporaryDesign", {}}, {"KelxPlate_CloseTemporaryDesign", {}},
        {"KelxPlate_InitCoordinateList", {}}, {"KelxPlate_AddCoordinate", {R(1), R(2)}},
        {"KelxPlate_UndoCoordinate", {}}, {"KelxPlate_InitBleedToolScan", {I(1), R(2)}},
        {"KelxPlate_PutDesignLine", {I(1), I(1), A({I(0), I(0), I(1), I(1), I(0), I(0), I(0), I(0)})}},
    };
    // Kelx builtins of the layout that do not answer a pair without their object are left out of
    // this list and checked one by one below: one gives a bare -1 and others give nil.
    const std::vector<Case> layout = {
        {"KelxLayout_SetSheetSize", {R(1), R(2)}}, {"KelxLayout_AddOneup", {S("o")}},
        {"KelxLayout_ReturnMaxColumnsPerSheet", {I(1)}}, {"KelxLayout_ReturnMaxRowsPerSheet", {I(1)}},
        {"KelxLayout_Nest", {I(1), I(1), I(1), I(1)}}, {"KelxLayout_PlaceOneupOnSheet", {I(1)}},
        {"KelxLayout_ShrinkSheet", {I(1), I(1)}}, {"KelxLayout_SetNestData", {I(1), R(1), R(1), I(1)}},
        {"KelxLayout_SetNestData2", {I(1), R(1), R(1), R(1), R(1), I(1)}},
    };
    for (const Case& c : control)
        expect_pair(call(c.name, c.args), -1, NO_CONTROL, c.name);
    for (const Case& c : plate)
        expect_pair(call(c.name, c.args), -1, NO_PLATE, c.name);
    for (const Case& c : layout)
        expect_pair(call(c.name, c.args), -1, NO_LAYOUT, c.name);
    // A count outside the bounds still gets the missing layout first.
    expect_pair(call("KelxLayout_SetSheetSize", {R(1)}), -1, NO_LAYOUT, "one argument");
    EXPECT_EQ(zvl_int(call("KelxLayout_SecondaryGutterSupported")), -1);
    EXPECT_TRUE(is_nil(call("KelxLayout_Release")));
    EXPECT_TRUE(is_nil(call("KelxLayout_ClearSheet")));
    EXPECT_TRUE(is_nil(call("KelxPlate_ExportEmbDesign", {I(0), I(1), S(path("e.kvd"))})));
    // The dialogs work on the tuning object, yet without one they answer the text about the
    // missing control. A script cannot tell the two cases apart by the text.
    expect_pair(call("KelxTune_RunFileDlg", {I(1), S("t")}), -1, NO_CONTROL, "no tuning object");
    // An empty log shows that the check for a missing object comes before any call, so none of the
    // builtins above reached a driver that holds nothing.
    EXPECT_TRUE(kelx_call_log().empty()) << "nothing was called";

    // After the tuning object is made the control and plate are gone, the
    // layout fetched before still answers.
    open_layout();
    // Making the tuning object gives up the control and the plate but leaves the layout driver
    // alone. A script that wants the control again has to load it anew.
    expect_pair(call("Kelx_ImportTuning"), 0, nullptr, "tuning");
    expect_pair(call("Kelx_GetDesignType"), -1, NO_CONTROL, "control dropped");
    expect_pair(call("KelxPlate_GetNumStations"), -1, NO_PLATE, "plate dropped");
    // The status 1 with the layout's own text is the proof wanted here: the call got through to a
    // living layout object instead of stopping at the check for a missing one.
    expect_pair(call("KelxLayout_Nest", {I(1), I(1), I(1), I(1)}), 1, "No one-up added", "the layout answers");
    EXPECT_TRUE(is_nil(call("KelxLayout_ClearSheet")));
    // The dialog opens the named file, so it has to exist for the success case. The failing case
    // below uses a name that was never written.
    std::ofstream(path("t.tun")) << "tuning\n";
    expect_pair(call("KelxTune_RunFileDlg", {I(1), S(path("t.tun"))}), 0, nullptr, "one dialog");
    expect_pair(call("KelxTune_RunFileDlg", {I(1), S(path("t.tun"))}), -1, NO_CONTROL, "the second needs a new one");
    // A dialog that fails gives its status and the tuning object's own text,
    // and drops the object all the same.
    expect_pair(call("Kelx_ImportTuning"), 0, nullptr, "tuning again");
    expect_pair(call("KelxTune_RunItemDlg", {I(1), S(path("none.tun"))}), 1,
                ("Unable to open tuning file " + path("none.tun")).c_str(), "failed dialog");
    expect_pair(call("KelxTune_RunItemDlg", {I(1), S(path("t.tun"))}), -1, NO_CONTROL, "dropped after a failure");
    // Releasing answers nil whether or not a layout is held, so the second release two lines
    // further down is harmless to a script.
    EXPECT_TRUE(is_nil(call("KelxLayout_Release")));
    expect_pair(call("KelxLayout_Nest", {I(1), I(1), I(1), I(1)}), -1, NO_LAYOUT, "released");
    EXPECT_TRUE(is_nil(call("KelxLayout_Release")));
}

TEST_F(Kelx, FailedCreationIsReportedWithItsStatusCode)
{
    // Creation failures are scripted by the object's registered name, so the control and the
    // tuning object can fail with different codes and the two reports can be told apart.
    kelx_script_create_failure("Vextrel-X.KelXCtrl.1", REGDB_E_CLASSNOTREG);
    kelx_script_create_failure("Vextrel-X.KelXTuningFile.1", E_FAIL);
    testing::internal::CaptureStdout();
    zvlobj r = call("Kelx_LoadControl");
    zvlobj t = call("Kelx_ImportTuning");
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    expect_pair(r, -1, "Error: Unable to Create KEL-X Control-Create failed", "control");
    expect_pair(t, -1, "Error: Unable to Create KEL-X Control-Create failed", "tuning");
    // Reports carry no line end, so two of them run together into one string. The status code is
    // printed as eight hexadecimal digits: REGDB_E_CLASSNOTREG is 80040154 and E_FAIL is 80004005.
    // The number in parentheses differs from builtin to builtin and belongs to the compared text.
    EXPECT_EQ(out, ".\\kelxbltin(476): OLE Execption caught: SCODE = 80040154"
                   ".\\kelxbltin(2300): OLE Execption caught: SCODE = 80004005");
    // A failed creation must leave the held pointer empty. Otherwise the next call would go to a
    // driver without an object instead of answering the missing control.
    expect_pair(call("Kelx_GetUnit"), -1, NO_CONTROL, "no control held after the failure");
    expect_pair(call("KelxTune_RunItemDlg", {I(1), S("t")}), -1, NO_CONTROL, "no tuning object either");
}

// ---- Wire format ----

TEST_F(Kelx, CallsCarryTheirIdentifiersTypesAndValues)
{
    expect_pair(call("Kelx_LoadControl"), 0, nullptr, "load");
    // Clearing after the load makes entry 0 of the log the call under test. The same pattern is
    // used throughout: clear, call, then read entry 0.
    kelx_call_log_clear();
    call("Kelx_OpenDesign", {S("a")});
    ASSERT_GE(kelx_call_log().size(), 1u);
    // The reference points into the log and must not be used after the next kelx_call_log_clear,
    // so its checks all come first.
    const kelx_call& open = kelx_call_log()[0];
    EXPECT_EQ(open.object, "control");
    EXPECT_EQ(open.id, 2);
    EXPECT_EQ(open.flags, DISPATCH_METHOD);
    EXPECT_EQ(open.ret, VT_I2);
    // The script passes the name alone; the builtin adds the second parameter, a short integer 0.
    EXPECT_EQ(letters(open), "sh");
    EXPECT_EQ(open.params[0].text, "a");
    EXPECT_EQ(open.params[1].integer, 0);

    // A status other than 0 comes with the text of the error method.
    kelx_script_return(KELX_CONTROL, 2, 3, "Cannot open a");
    kelx_call_log_clear();
    expect_pair(call("Kelx_OpenDesign", {S("a")}), 3, "Cannot open a", "status 3");
    // A failing status costs a second call: the method itself, then method 31, which fills a
    // string with the error text. The order matters because the text belongs to the call made
    // last.
    ASSERT_EQ(kelx_call_log().size(), 2u);
    EXPECT_EQ(kelx_call_log()[1].id, 31);
    EXPECT_EQ(letters(kelx_call_log()[1]), "S");
    EXPECT_EQ(kelx_call_log()[1].params[0].length, 256u) << "a pre-allocated string of 256 characters";

    // want holds parameters 2 to 13 of the call and size the fourteenth; parameter 1 is the path
    // and is checked apart.
    struct Opt {
        std::vector<zvlobj> args;
        std::vector<long> want;   // the thirteen integers
        double size;
    };
    // The first case shows what the builtin fills in when the path stands alone. An array of three
    // numbers as tenth argument sets parameter 10 to 1 and supplies the next three; a string or an
    // array of two counts as no colour, but the size after it is still used. 65537 is 0x10001, and
    // the low 16 bits leave 1.
    const Opt opts[] = {
        {{S("p")}, {1, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0, 0}, 0.0},
        {{S("p"), I(1), I(0), I(2), I(3), I(1), I(1), I(0), I(0), A({I(255), I(128), I(0)})},
         {1, 0, 2, 3, 1, 1, 0, 0, 1, 255, 128, 0},
         0.0},
        {{S("p"), I(1), I(0), I(2), I(3), I(1), I(1), I(0), I(0), S("red"), R(2.5)},
         {1, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0, 0},
         2.5},
        {{S("p"), I(1), I(0), I(2), I(3), I(1), I(1), I(0), I(0), A({I(255), I(128)})},
         {1, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0, 0},
         0.0},
        {{S("p"), I(65537)}, {1, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0, 0}, 0.0},
    };
    for (const Opt& o : opts) {
        kelx_call_log_clear();
        call("Kelx_SaveAs3DVRMLOpt", o.args);
        ASSERT_GE(kelx_call_log().size(), 1u);
        const kelx_call& c = kelx_call_log()[0];
        EXPECT_EQ(c.id, 93);
        EXPECT_EQ(letters(c), "shhhhbbbbbhhhf");
        EXPECT_EQ(c.params[0].text, "p");
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(c.params[1 + k].integer, o.want[k]) << "parameter " << k + 2;
        EXPECT_EQ(c.params[13].real, o.size);
    }
    // One to eleven arguments are accepted. None at all and twelve are refused by the builtin
    // itself, since its entry has a variable count.
    EXPECT_EQ(call_status("Kelx_SaveAs3DVRMLOpt", {}), zbltin_bad_args);
    std::vector<zvlobj> twelve(12, I(0));
    twelve[0] = S("p");
    EXPECT_EQ(call_status("Kelx_SaveAs3DVRMLOpt", twelve), zbltin_bad_args);

    kelx_call_log_clear();
    call("Kelx_RegisterBitmapSide", {S("a"), S("b"), I(3), I(4)});
    call("Kelx_RegisterBitmapSide", {S("a"), S("b"), I(3), I(4), I(7)});
    std::vector<kelx_call> sides;
    // The log is filtered by identifier because a failing status puts a call of the error method
    // between the two registrations, so fixed positions would not hold.
    for (const kelx_call& c : kelx_call_log())
        if (c.id == 94)
            sides.push_back(c);
    ASSERT_EQ(sides.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        const kelx_call& c = sides[static_cast<size_t>(n)];
        ASSERT_EQ(c.params.size(), 11u);
        EXPECT_EQ(c.id, 94);
        EXPECT_EQ(letters(c), "sslldddllbb");
        // Parameter 8 is the side: 2 when the script leaves it out, otherwise the fifth argument.
        EXPECT_EQ(c.params[7].integer, n == 0 ? 2 : 7) << "the side";
        EXPECT_EQ(c.params[8].integer, 0);
        EXPECT_EQ(c.params[9].integer, 0);
        EXPECT_EQ(c.params[10].integer, 1);
    }
    EXPECT_EQ(call_status("Kelx_RegisterBitmapSide", {S("a"), S("b"), I(3)}), zbltin_bad_args);
    EXPECT_EQ(call_status("Kelx_RegisterBitmapSide", {S("a"), S("b"), I(3), S("x")}), zbltin_bad_args);

    // The layout can be fetched from a control without an open design, the plate cannot. The
    // failed fetch must also leave the plate driver empty, so the next plate call reports a
    // missing plate.
    expect_pair(call("Kelx_Layout"), 0, nullptr, "layout of a control without a design");
    expect_pair(call("Kelx_PlateMaking"), -1, "No design is open", "no plate without a layout");
    expect_pair(call("KelxPlate_GetNumStations"), -1, NO_PLATE, "the driver holds nothing");
}

TEST_F(Kelx, EveryBuiltinCallsItsMethodWithItsTypes)
{
    open_layout();
    std::ofstream(path("t.tun")) << "tuning\n";
    struct Row {
        const char* name;
        std::vector<zvlobj> args;
        const char* object;
        DISPID id;
        VARTYPE ret;
        const char* params;
    };
    // Rows run in this order against one set of objects, so the order is part of the test: a
    // temporary design is begun before lines and coordinates are put in and closed afterwards, a
    // one-up is added before nesting, and the design is closed last. Results are not compared
    // here, just the first logged call, since a failing method is followed by a call for its error
    // text.
    const Row rows[] = {
        {"KelxPlate_GetNumEmbDesigns", {}, "plate", 1, VT_I2, "L"},
        {"KelxPlate_GetEmbDesignName", {I(1)}, "plate", 2, VT_I2, "lS"},
        {"KelxPlate_GetEmbDesignNumberUp", {I(1)}, "plate", 3, VT_I2, "lL"},
        {"KelxPlate_GetNumDesignPrintitems", {I(1)}, "plate", 4, VT_I2, "lL"},
        {"KelxPlate_GetPrintitemName", {I(1), I(1)}, "plate", 5, VT_I2, "llS"},
        {"KelxPlate_GetPrintitemNumberUp", {I(1), I(1)}, "plate", 6, VT_I2, "llL"},
        {"KelxPlate_GetNumStations", {}, "plate", 7, VT_I2, "L"},
        {"KelxPlate_GetTrimMargins", {}, "plate", 8, VT_I2, "DDDD"},
        {"KelxPlate_GetSheetSize", {}, "plate", 9, VT_I2, "DD"},
        {"KelxPlate_InitDesignLineScan", {I(0), I(1), I(3)}, "plate", 10, VT_I2, "lllL"},
        {"KelxPlate_InitTopLevelScan", {I(0), I(0)}, "plate", 22, VT_I2, "llL"},
        {"KelxPlate_GetDesignLine", {}, "plate", 11, VT_I2, "LLDDDDDDDD"},
        {"KelxPlate_GetDesignText", {}, "plate", 23, VT_I2, "DDDDDSLDSD"},
        {"KelxPlate_GetStationPosition", {I(1)}, "plate", 12, VT_I2, "lLLDDD"},
        {"KelxPlate_GetStationPositionWithNegateX", {I(1)}, "plate", 21, VT_I2, "lLLDDDB"},
        {"KelxPlate_GetErrorString", {}, "plate", 13, VT_I2, "S"},
        {"KelxPlate_NewTemporaryDesign", {}, "plate", 19, VT_EMPTY, ""},
        {"KelxPlate_InitCoordinateList", {}, "plate", 15, VT_EMPTY, ""},
        {"KelxPlate_AddCoordinate", {R(1), R(2)}, "plate", 16, VT_EMPTY, "dd"},
        {"KelxPlate_UndoCoordinate", {}, "plate", 17, VT_I2, ""},
        {"KelxPlate_InitBleedToolScan", {I(1), R(2)}, "plate", 18, VT_I2, "ldL"},
        {"KelxPlate_PutDesignLine", {I(1), I(1), A({I(0), I(0), I(1), I(1), I(0), I(0), I(0), I(0)})}, "plate", 14,
         VT_I2, "lldddddddd"},
        {"KelxPlate_CloseTemporaryDesign", {}, "plate", 20, VT_EMPTY, ""},
        {"KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("x.kvd"))}, "plate", 10, VT_I2, "lllL"},
        {"KelxLayout_SetSheetSize", {R(1), R(2)}, "layout", 1, VT_I2, "dddddd"},
        {"KelxLayout_AddOneup", {S(path("plate.mfg"))}, "layout", 2, VT_I4, "s"},
        {"KelxLayout_ReturnMaxColumnsPerSheet", {I(1)}, "layout", 3, VT_I4, "l"},
        {"KelxLayout_ReturnMaxRowsPerSheet", {I(1)}, "layout", 4, VT_I4, "l"},
        {"KelxLayout_Nest", {I(1), I(1), I(1), I(1)}, "layout", 5, VT_I2, "llll"},
        {"KelxLayout_PlaceOneupOnSheet", {I(1)}, "layout", 6, VT_I2, "llddd" "l"},
        {"KelxLayout_ShrinkSheet", {I(1), I(1)}, "layout", 7, VT_I2, "hh"},
        {"KelxLayout_ClearSheet", {}, "layout", 8, VT_EMPTY, ""},
        {"KelxLayout_SetNestData", {I(1), R(1), R(1), I(1)}, "layout", 10, VT_I2, "lddh"},
        {"KelxLayout_SetNestData2", {I(1), R(1), R(1), R(1), R(1), I(1)}, "layout", 11, VT_I2, "lddddh"},
        {"KelxLayout_SecondaryGutterSupported", {}, "layout", 11, VT_I2, "lddddh"},
        {"Kelx_GetCADVersion", {}, "control", 51, VT_I2, "S"},
        {"Kelx_GetDesignType", {}, "control", 10, VT_I2, "L"},
        {"Kelx_GetWorkSpaceUnits", {}, "control", 9, VT_I2, "H"},
        {"Kelx_GetErrorString", {}, "control", 31, VT_I2, "S"},
        {"Kelx_PlotDesign", {}, "control", 3, VT_I2, ""},
        {"Kelx_RunStandard", {I(1)}, "control", 32, VT_I2, "h"},
        {"Kelx_RebuildDesign", {I(1)}, "control", 43, VT_I2, "h"},
        {"Kelx_EndStandard", {}, "control", 40, VT_I2, ""},
        {"Kelx_GetNumericVariable", {S("SIDE")}, "control", 37, VT_I2, "sD"},
        {"Kelx_GetNumericCode", {S("SIDE")}, "control", 6, VT_I2, "sD"},
        {"Kelx_SetNumericVariable", {S("W"), R(1)}, "control", 36, VT_I2, "sd"},
        {"Kelx_GetTextVariable", {S("W")}, "control", 35, VT_I2, "sS"},
        {"Kelx_GetTextCode", {S("W")}, "control", 7, VT_I2, "sS"},
        {"Kelx_SetTextVariable", {S("W$"), S("x")}, "control", 34, VT_I2, "ss"},
        {"Kelx_SaveDesign", {S(path("s.mfg")), I(0)}, "control", 41, VT_I2, "sh"},
        {"Kelx_RegisterBitmap", {S("a"), S("b"), I(1), I(2)}, "control", 86, VT_I2, "ssllddd"},
        {"Kelx_RegisterBitmapSide", {S("a"), S("b"), I(1), I(2)}, "control", 94, VT_I2, "sslldddllbb"},
        {"Kelx_GetDesignRevision", {}, "control", 81, VT_I2, ""},
        {"Kelx_SetAttendedMode", {I(0)}, "control", 79, VT_EMPTY, "h"},
        {"Kelx_getAttendedMode", {}, "control", 80, VT_I2, ""},
        {"Kelx_SaveAsBitmap", {S("p"), I(1), I(2)}, "control", 8, VT_I2, "lh"},
        {"Kelx_GetUnit", {}, "control", 25, VT_I2, ""},
        {"Kelx_SetUnit", {I(1)}, "control", 26, VT_EMPTY, "h"},
        {"Kelx_GetPrintSide", {}, "control", 23, VT_I2, ""},
        {"Kelx_SetPrintSide", {I(1)}, "control", 24, VT_EMPTY, "h"},
        {"Kelx_GetGrainDirection", {}, "control", 21, VT_I2, ""},
        {"Kelx_SetGrainDirection", {I(1)}, "control", 22, VT_EMPTY, "h"},
        {"Kelx_SaveAs3DVRML", {S("p")}, "control", 62, VT_I2, "s"},
        {"Kelx_SaveAs3DVRMLOpt", {S("p")}, "control", 93, VT_I2, "shhhhbbbbbhhhf"},
        {"Kelx_HasFoldAngles", {}, "control", 95, VT_BOOL, ""},
        {"Kelx_OutputDesign", {S("a"), I(1), S("b")}, "control", 42, VT_I2, "shs"},
        {"Kelx_SetStyleWorkspace", {S("s")}, "control", 33, VT_I2, "s"},
        {"Kelx_SetCodeForEmbDesign", {I(1), I(0)}, "control", 48, VT_I2, "lb"},
        {"Kelx_SetCodeForManufacturing", {}, "control", 12, VT_I2, ""},
        {"Kelx_GetDesignName", {}, "control", 13, VT_I2, "S"},
        {"Kelx_PlateMaking", {}, "control", 53, VT_DISPATCH, ""},
        {"Kelx_Layout", {}, "control", 87, VT_DISPATCH, ""},
        {"Kelx_OpenDesign", {S("a")}, "control", 2, VT_I2, "sh"},
        {"Kelx_OpenDesignWithTuning", {S("a"), S("t")}, "control", 74, VT_I2, "shs"},
        {"Kelx_CloseDesign", {}, "control", 11, VT_I2, ""},
    };
    // The bitmap is saved after the overlay class, with five omitted arguments.
    kelx_call_log_clear();
    call("Kelx_SaveAsBitmap", {S("p"), I(1), I(2)});
    ASSERT_EQ(kelx_call_log().size(), 2u);
    // Taken as a copy, because the log is cleared again below. Entry 0 is the overlay class,
    // method 8, which the table of rows checks; entry 1 is the bitmap itself.
    const kelx_call bitmap = kelx_call_log()[1];
    EXPECT_EQ(bitmap.id, 61);
    ASSERT_EQ(letters(bitmap), "hshhvvvvv");
    // DISP_E_PARAMNOTFOUND inside a VARIANT is how Automation marks an optional argument as left
    // out. A zero or an empty VARIANT would count as a given value.
    for (int k = 4; k < 9; ++k)
        EXPECT_EQ(bitmap.params[static_cast<size_t>(k)].scode, DISP_E_PARAMNOTFOUND);
    // A failing overlay class ends the builtin before the bitmap.
    kelx_script_return(KELX_CONTROL, 8, 5, "no overlay");
    kelx_call_log_clear();
    testing::internal::CaptureStdout();
    expect_pair(call("Kelx_SaveAsBitmap", {S("p"), I(1), I(2)}), 5, "no overlay", "overlay class");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error setting overlayclass\n");
    for (const kelx_call& c : kelx_call_log())
        EXPECT_NE(c.id, 61);
    // Drops the scripted failure of the overlay class before the rows run. The objects fetched by
    // open_layout stay in use, as the rows below show by calling them.
    kelx_reset();

    for (const Row& r : rows) {
        kelx_call_log_clear();
        call(r.name, r.args);
        ASSERT_GE(kelx_call_log().size(), 1u) << r.name;
        const kelx_call& c = kelx_call_log()[0];
        EXPECT_EQ(c.object, r.object) << r.name;
        EXPECT_EQ(c.id, r.id) << r.name;
        EXPECT_EQ(c.flags, DISPATCH_METHOD) << r.name;
        EXPECT_EQ(c.ret, r.ret) << r.name;
        EXPECT_EQ(letters(c), r.params) << r.name;
    }
    // The tuning dialogs, each on a tuning object of its own.
    for (int n = 0; n < 2; ++n) {
        // A dialog gives up the tuning object when it ends, so the second round needs a new one.
        // Making it also drops the control and plate, which is why the control is loaded again
        // after this loop.
        call("Kelx_ImportTuning");
        kelx_call_log_clear();
        call(n == 0 ? "KelxTune_RunFileDlg" : "KelxTune_RunItemDlg", {I(1), S(path("t.tun"))});
        // Exactly one call is expected: a dialog that succeeds does not ask for an error text.
        ASSERT_EQ(kelx_call_log().size(), 1u);
        EXPECT_EQ(kelx_call_log()[0].object, "tuning");
        EXPECT_EQ(kelx_call_log()[0].id, n == 0 ? 1 : 3);
        EXPECT_EQ(letters(kelx_call_log()[0]), "hs");
    }
    // A sheet of five numbers passes the fifth last.
    call("Kelx_LoadControl");
    call("Kelx_OpenDesign", {S(path("plate.mfg"))});
    call("Kelx_Layout");
    kelx_call_log_clear();
    expect_pair(call("KelxLayout_SetSheetSize", {I(100), I(200), I(1), I(2), I(3)}), 0, nullptr, "sheet");
    ASSERT_EQ(kelx_call_log().size(), 1u);
    // Five arguments 100, 200, 1, 2, 3 arrive as 100, 200, 1, 2, 0, 3. The fifth goes to the sixth
    // place and a 0 is put into the fifth.
    const double want[6] = {100, 200, 1, 2, 0, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(kelx_call_log()[0].params[static_cast<size_t>(k)].real, want[k]) << k;
    kelx_call_log_clear();
    call("KelxLayout_PlaceOneupOnSheet", {I(4)});
    ASSERT_GE(kelx_call_log().size(), 1u);
    // The one argument becomes the first parameter and the remaining five are filled with zeros.
    EXPECT_EQ(kelx_call_log()[0].params[0].integer, 4);
    EXPECT_EQ(kelx_call_log()[0].params[1].integer, 0);
    EXPECT_EQ(kelx_call_log()[0].params[5].integer, 0);
    // A layout is held here, so a wrong count is refused. Without a layout the same call answers
    // the missing layout instead, because that check comes first.
    EXPECT_EQ(call_status("KelxLayout_SetSheetSize", {I(1)}), zbltin_bad_args);
    EXPECT_EQ(call_status("KelxLayout_SetSheetSize", std::vector<zvlobj>(7, I(1))), zbltin_bad_args);
    EXPECT_EQ(call_status("KelxLayout_PlaceOneupOnSheet", {}), zbltin_bad_args);
    EXPECT_EQ(call_status("KelxLayout_SetNestData2", {I(1), R(1), R(1), R(1), R(1)}), zbltin_bad_args);
    EXPECT_EQ(call_status("KelxLayout_SetNestData2", {I(1), R(1), S("x"), R(1), R(1), I(1)}), zbltin_bad_args);
}

// ---- Results ----

TEST_F(Kelx, ResultsTakeTheirShapesAndEncodings)
{
    CCadApp app;
    std::unique_ptr<CCadDoc> doc(app.CreateNewDocument("", CADDOC_DESIGN));
    char code[8] = "";
    ASSERT_EQ(doc->ExeCommand("SET NAM$='Größe'", code), 1);
    std::string long_text(300, 'a');
    // The letter takes two bytes in UTF-8, so the text is 600 bytes long and must be cut at the
    // 511-byte limit, at a place where a plain cut would split a letter.
    std::string umlauts;
    for (int i = 0; i < 300; ++i)
        umlauts += "ä";
    ASSERT_EQ(doc->ExeCommand(("SET LONG$='" + umlauts + "'").c_str(), code), 1);
    ASSERT_EQ(doc->ExeCommand("SET WIDTH=120.5", code), 1);
    ASSERT_EQ(doc->SaveDocument(path("g.kvd").c_str(), 0), 1);

    call("Kelx_LoadControl");
    // On success the version is a bare string, on failure a pair. A script has to look at the type
    // of the answer before using it.
    zvlobj version = call("Kelx_GetCADVersion");
    EXPECT_EQ(zvl_type(version), ZVL_STRING) << "a bare text";
    EXPECT_FALSE(std::string(zvl_string(version)).empty());
    kelx_script_return(KELX_CONTROL, 51, 4, "no version");
    expect_pair(call("Kelx_GetCADVersion"), 4, "no version", "a failing version is a pair");
    kelx_reset();

    expect_pair(call("Kelx_OpenDesign", {S(path("g.kvd"))}), 0, nullptr, "open");
    zvlobj text = call("Kelx_GetTextVariable", {S("NAM$")});
    EXPECT_EQ(status_of(text), 0);
    EXPECT_EQ(text_of(text), "Größe") << "UTF-8 from the control's text";
    zvlobj number = call("Kelx_GetNumericVariable", {S("WIDTH")});
    EXPECT_EQ(status_of(number), 0);
    EXPECT_NEAR(zvl_real(zvl_array_elements(number)[1]), 120.5, 1e-4);
    zvlobj type = call("Kelx_GetDesignType");
    EXPECT_EQ(zvl_int(zvl_array_elements(type)[1]), 1);
    // A text longer than the 511 bytes kept is cut between characters.
    zvlobj cut = call("Kelx_GetTextVariable", {S("LONG$")});
    // 511 is odd and the letters take two bytes, so 255 whole letters fit and the result is 510
    // bytes.
    EXPECT_EQ(text_of(cut).size(), 510u);
    EXPECT_EQ(text_of(cut), umlauts.substr(0, 510));

    kelx_script_return(KELX_CONTROL, 37, 2, "Größe fehlt");
    zvlobj failed = call("Kelx_GetNumericVariable", {S("WIDTH")});
    EXPECT_EQ(status_of(failed), 2);
    // Error texts stay in the single-byte code page, unlike values, which come back in UTF-8. The
    // literal is split after \xDF because the following e would otherwise be read as another
    // hexadecimal digit.
    EXPECT_EQ(text_of(failed), "Gr\xF6\xDF" "e fehlt") << "error texts in the code page";
    zvlobj error = call("Kelx_GetErrorString");
    // This builtin has no status to give, so nil takes the first place and status_of must not be
    // used on its answer.
    EXPECT_TRUE(is_nil(zvl_array_elements(error)[0]));
    EXPECT_EQ(text_of(error), "Gr\xF6\xDF" "e fehlt");
    kelx_reset();

    // Design lines: status 1 also gives the values, rounded to 3 decimals.
    std::string p = make_layout("plate.mfg");
    call("Kelx_OpenDesign", {S(p)});
    call("Kelx_PlateMaking");
    call("Kelx_Layout");
    struct Round {
        double in, out;
    };
    // Half up on both sides of zero: -0.0012 floors to -0.001 like +0.0012 to
    // 0.001 (a cut toward zero would give 0.0).
    const Round rounds[] = {{-0.0015, -0.001}, {-5.0, -5.0}, {-0.0012, -0.001}, {-0.0004, 0.0},
                            {0.0625, 0.063},   {-0.0625, -0.062}, {1.2344, 1.234}, {12345.6785, 12345.679}};
    const double v[8] = {rounds[0].in, rounds[1].in, rounds[2].in, rounds[3].in,
                         rounds[4].in, rounds[5].in, rounds[6].in, rounds[7].in};
    // The first number is the kind of geometry and the second the line type; the eight values
    // follow in the order in which the plate hands them out.
    kelx_script_design_line(2, 5, v);
    kelx_script_return(KELX_PLATE, 11, 1, "");
    zvlobj line = call("KelxPlate_GetDesignLine");
    kelx_reset();
    // Eleven elements: the status, the two integers and the eight rounded values.
    ASSERT_EQ(zvl_array_length(line), 11u);
    EXPECT_EQ(status_of(line), 1);
    EXPECT_TRUE(zvl_is_int(zvl_array_elements(line)[1])) << "status 1 gives values, not an error text";
    kelx_script_design_line(2, 5, v);
    line = call("KelxPlate_GetDesignLine");
    EXPECT_EQ(status_of(line), 0);
    EXPECT_EQ(zvl_int(zvl_array_elements(line)[1]), 2);
    EXPECT_EQ(zvl_int(zvl_array_elements(line)[2]), 5);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(zvl_real(zvl_array_elements(line)[3 + k]), rounds[k].out) << rounds[k].in;
    // The layout's own lines: five items, then the end of the scan as status 1.
    zvlobj scan = call("KelxPlate_InitDesignLineScan", {I(0), I(1), I(3)});
    EXPECT_EQ(status_of(scan), 0);
    // One line, three arcs and one bezier were written by make_layout, which gives the count of
    // five.
    ASSERT_EQ(zvl_int(zvl_array_elements(scan)[1]), 5);
    std::vector<long> kinds;
    for (int i = 0; i < 5; ++i) {
        zvlobj l = call("KelxPlate_GetDesignLine");
        EXPECT_EQ(status_of(l), 0);
        kinds.push_back(zvl_int(zvl_array_elements(l)[1]));
    }
    // Sorted, so the test does not depend on the order in which the scan hands out the items. Kind
    // 1 is a line, 2 an arc and 3 a bezier.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<long>{1, 2, 2, 2, 3}));
    // Reading past the last item is no error for the builtin: status 1 comes with zeros as values,
    // so a script must stop on the status and not on the numbers.
    zvlobj over = call("KelxPlate_GetDesignLine");
    EXPECT_EQ(status_of(over), 1);
    EXPECT_EQ(zvl_real(zvl_array_elements(over)[3]), 0.0);
    // From status 2 on, the second element is the error text instead of a number. Its type
    // therefore depends on the status.
    kelx_script_return(KELX_PLATE, 11, 2, "scan over");
    line = call("KelxPlate_GetDesignLine");
    EXPECT_EQ(status_of(line), 2);
    EXPECT_EQ(text_of(line), "scan over");
    EXPECT_TRUE(is_nil(zvl_array_elements(line)[2]));
    kelx_reset();

    // One-ups: the number when it is not 0, else the layout's error text.
    kelx_script_return(KELX_LAYOUT, 2, 7, "");
    expect_pair(call("KelxLayout_AddOneup", {S("o")}), 7, nullptr, "one-up 7");
    kelx_script_return(KELX_LAYOUT, 2, 0x10000, "too many one-ups");
    expect_pair(call("KelxLayout_AddOneup", {S("o")}), 0, "too many one-ups", "low 16 bits 0");
    kelx_reset();
    expect_pair(call("KelxLayout_AddOneup", {S(path("none.kvd"))}), 0,
                ("Unable to read one-up " + path("none.kvd")).c_str(), "a one-up that cannot be read");
    expect_pair(call("KelxLayout_AddOneup", {S(p)}), 1, nullptr, "the first one-up");
    // The sheet size is set and a one-up added before the columns are asked for, since the answer
    // depends on both.
    call("KelxLayout_SetSheetSize", {I(1000), I(700)});
    zvlobj columns = call("KelxLayout_ReturnMaxColumnsPerSheet", {I(1)});
    ASSERT_TRUE(zvl_is_int(columns)) << "a bare integer";
    EXPECT_GT(zvl_int(columns), 0);

    // The gutter: supported unless the layout lacks the method.
    EXPECT_EQ(zvl_int(call("KelxLayout_SecondaryGutterSupported")), 1);
    // Support is found out by calling method 11 and looking at how it fails. DISP_E_MEMBERNOTFOUND
    // says the layout has no such method and gives 0; any other failure tried here gives -1, so a
    // script must not treat the answer as plain true or false.
    kelx_script_raise(KELX_LAYOUT, 11, DISP_E_MEMBERNOTFOUND, "", "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(zvl_int(call("KelxLayout_SecondaryGutterSupported")), 0);
    kelx_script_raise(KELX_LAYOUT, 11, E_FAIL, "", "");
    EXPECT_EQ(zvl_int(call("KelxLayout_SecondaryGutterSupported")), -1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing printed for these";
    // A dispatch exception is printed as source and description even by this builtin, whereas the
    // two status codes above leave standard output untouched. The answer stays a bare -1, with no
    // pair and no text.
    kelx_script_raise(KELX_LAYOUT, 11, DISP_E_EXCEPTION, "Layout", "no gutter");
    testing::internal::CaptureStdout();
    EXPECT_EQ(zvl_int(call("KelxLayout_SecondaryGutterSupported")), -1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Layout - no gutter");
}

// ---- Record log ----

TEST_F(Kelx, RecordLogTracesCallsToTheFileAndStandardOutput)
{
    // Ending a record answers 1 with or without an open file, as the second use below shows, while
    // starting one answers 0 for success and 1 when the file cannot be opened.
    EXPECT_EQ(zvl_int(call("Kelx_EndRecord")), 1) << "without a record file";
    EXPECT_EQ(zvl_int(call("Kelx_StartRecord", {S(path("missing/dir/rec.txt"))})), 1);
    testing::internal::CaptureStdout();
    call("Kelx_LoadControl");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing traced without a record file";

    EXPECT_EQ(zvl_int(call("Kelx_StartRecord", {S(path("rec.txt"))})), 0);
    // Longer than any small formatting buffer, so the line would come out cut if the log writer
    // did not size its text by what it has to hold.
    std::string long_text(900, 'x');
    testing::internal::CaptureStdout();
    call("Kelx_RunStandard", {I(5)});
    call("Kelx_GetDesignType");
    call("Kelx_SetTextVariable", {S("T$"), S(long_text)});
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The file is closed before it is read back; until then part of the text could still sit in
    // the stream's buffer.
    EXPECT_EQ(zvl_int(call("Kelx_EndRecord")), 1);
    std::ifstream in(path("rec.txt"));
    std::stringstream file;
    file << in.rdbuf();
    // A call is traced with its arguments, and a value it hands back follows on a line of its own
    // after the call. The design type is 0 because the control has no design open here.
    const std::string want = "m_kelx->RunStandard(5);\n"
                             "m_kelx->GetDesignType(&designType);\n"
                             "designType==0\n"
                             "m_kelx->SetTextVariable(T$," + long_text + ");\n";
    EXPECT_EQ(file.str(), want) << "a line longer than 511 characters is written whole";
    EXPECT_EQ(out, want);
}

// ---- Bad input and exceptions ----

TEST_F(Kelx, BadArgumentsAndExceptionsNeverReachTheRuntime)
{
    open_layout();
    // A script text that does not fit 255 bytes of the code page.
    EXPECT_EQ(call_status("Kelx_OpenDesign", {S(std::string(256, 'a'))}), zbltin_bad_args);
    // 255 bytes is the longest text passed on: the buffer behind it has 256 and one is needed for
    // the closing zero. The helper call itself fails the test if the builtin refuses the text.
    EXPECT_EQ(call("Kelx_OpenDesign", {S(std::string(255, 'a'))}) != 0, true);
    EXPECT_EQ(call_status("KelxLayout_AddOneup", {S(std::string(300, 'b'))}), zbltin_bad_args);
    // Short arrays of design lines.
    call("KelxPlate_NewTemporaryDesign");
    // Seven numbers are one short. The next case has eight elements with a string as the last, so
    // both the length and the type of each element have to be checked before the call.
    EXPECT_EQ(call_status("KelxPlate_PutDesignLine", {I(1), I(1), A({I(0), I(0), I(1), I(1), I(0), I(0), I(0)})}),
              zbltin_bad_args);
    EXPECT_EQ(call_status("KelxPlate_PutDesignLine", {I(1), I(1), A({I(0), I(0), I(1), I(1), I(0), I(0), I(0), S("x")})}),
              zbltin_bad_args);
    kelx_call_log_clear();
    expect_pair(call("KelxPlate_PutDesignLine", {I(1), I(2), A({I(0), R(0.5), I(1), I(1), I(0), I(0), I(0), I(0)})}), 0,
                nullptr, "eight numbers");
    // Parameters 0 and 1 are the two integers, so index 3 is the second number of the array.
    // Integers and reals are both accepted and passed as reals.
    EXPECT_EQ(kelx_call_log()[0].params[3].real, 0.5);

    // A method that raises: reported, and answered with its description.
    struct Case {
        int kind;
        DISPID id;
        const char* name;
        std::vector<zvlobj> args;
        const char* source;
        const char* description;
        const char* printed;
        const char* text;
    };
    // The printed report joins source and description with a dash and drops the dash when there is
    // no source; a missing description becomes "unknown error". The answer to the script carries
    // the description without the source.
    const Case cases[] = {
        {KELX_CONTROL, 2, "Kelx_OpenDesign", {S("a")}, "Kelx", "disk full", "Kelx - disk full", "disk full"},
        {KELX_CONTROL, 25, "Kelx_GetUnit", {}, "", "", "unknown error", "unknown error"},
        {KELX_PLATE, 7, "KelxPlate_GetNumStations", {}, "Plate", "", "Plate - unknown error", "unknown error"},
        {KELX_LAYOUT, 11, "KelxLayout_SetNestData2", {I(1), R(1), R(1), R(1), R(2), I(1)}, "Layout", "bad gutter",
         "Layout - bad gutter", "bad gutter"},
    };
    for (const Case& c : cases) {
        kelx_script_raise(c.kind, c.id, DISP_E_EXCEPTION, c.source, c.description);
        testing::internal::CaptureStdout();
        zvlobj r = call(c.name, c.args);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        expect_pair(r, -1, c.text, c.name);
    }
    // A status code other than DISP_E_EXCEPTION arrives as the other kind of exception, with no
    // source or description, so the report shows the code instead: DISP_E_TYPEMISMATCH is
    // 80020005.
    kelx_script_raise(KELX_LAYOUT, 11, DISP_E_TYPEMISMATCH, "", "");
    testing::internal::CaptureStdout();
    zvlobj r = call("KelxLayout_SetNestData2", {I(1), R(1), R(1), R(1), R(1), I(1)});
    std::fflush(stdout);
    // kelx_edge reports with 0 as its number, so the 2792 shows that this exception is caught
    // inside the builtin before it gets that far.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ".\\kelxbltin(2792): OLE Execption caught: SCODE = 80020005");
    expect_pair(r, -1, "unknown error", "another exception");
}

// ---- The export ----

// Distance from p to the segment or arc g (an arc when its radius is above 0).
double distance_to(const zgeomline_tag& g, double x, double y)
{
    if (g.radius <= 0) {
        double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
        double len2 = dx * dx + dy * dy;
        // The point is projected on the segment's direction and the factor is then limited to 0 to
        // 1, so a point beyond an end is measured to that end. A segment without length takes 0,
        // which avoids the division and measures to its start.
        double t = len2 > 0 ? ((x - g.start.x) * dx + (y - g.start.y) * dy) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        return std::hypot(x - (g.start.x + t * dx), y - (g.start.y + t * dy));
    }
    // Sample the arc finely.
    double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    double best = 1e9;
    for (int i = 0; i <= 2000; ++i) {
        double a = a0 + g.sweep * i / 2000.0;
        best = std::min(best, std::hypot(x - (g.centre.x + g.radius * std::cos(a)),
                                         y - (g.centre.y + g.radius * std::sin(a))));
    }
    return best;
}

TEST_F(Kelx, ExportWritesTheEmbeddedDesignAsADesignFile)
{
    open_layout();
    std::string e = path("e.kvd");
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(e)})), 1);

    CCadApp app;
    std::unique_ptr<CCadDoc> back(app.OpenDocument(nullptr, e.c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    auto* des = dynamic_cast<CCadDesDoc*>(back.get());
    ASSERT_NE(des, nullptr);
    CReadKvd reader(des, 5);
    std::vector<zgeomline_tag> lines, pieces;
    // Items are read until KVD_END; kinds other than lines and beziers are passed over. The reader
    // gives an arc as a KVD_LINE with a radius above 0, so beziers turned into arcs arrive here as
    // well.
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code == KVD_BEZIER)
            ADD_FAILURE() << "beziers are stored as arcs";
        if (code != KVD_LINE)
            continue;
        // The start decides the group: the bezier begins at x 200 and the line and arcs of
        // make_layout stay below 111, so 199 divides them with room for single precision.
        zgeomline_tag g{};
        reader.GetLine(&g);
        (g.start.x >= 199.0f ? pieces : lines).push_back(g);
    }
    ASSERT_EQ(lines.size(), 4u);
    std::vector<int> sweeps;
    int straight = 0;
    for (const zgeomline_tag& g : lines) {
        if (g.radius <= 0) {
            ++straight;
            EXPECT_NEAR(g.length, 100.0, 1e-3);
            continue;
        }
        double s = g.sweep;
        // A full circle is below 6.3 in radians and the arcs here sweep at least 90 in degrees, so
        // a size under 7 can only be radians. The check thus holds for either unit.
        if (std::fabs(s) < 7.0)
            s = s * 180.0 / M_PI;
        sweeps.push_back(static_cast<int>(std::lround(s)));
    }
    EXPECT_EQ(straight, 1);
    std::sort(sweeps.begin(), sweeps.end());
    EXPECT_EQ(sweeps, (std::vector<int>{-90, 180, 270}));

    // The bezier comes back as pieces within 0.0635 of it, both ways.
    ASSERT_FALSE(pieces.empty());
    // The points are in the order of the cubic formula: start, first control, second control, end.
    // OutputBezier and the plate's eight values name both ends first and the controls after them.
    auto bez = [](double t, double* x, double* y) {
        const double px[4] = {200, 205, 225, 230}, py[4] = {0, 20, 20, 0};
        double u = 1 - t;
        *x = u * u * u * px[0] + 3 * u * u * t * px[1] + 3 * u * t * t * px[2] + t * t * t * px[3];
        *y = u * u * u * py[0] + 3 * u * u * t * py[1] + 3 * u * t * t * py[2] + t * t * t * py[3];
    };
    // This direction walks the curve and looks for the nearest piece, so a gap between pieces
    // would be found.
    for (int i = 0; i <= 200; ++i) {
        double x, y, best = 1e9;
        bez(i / 200.0, &x, &y);
        for (const zgeomline_tag& g : pieces)
            best = std::min(best, distance_to(g, x, y));
        EXPECT_LE(best, 0.0635) << "t " << i / 200.0;
    }
    // The other direction takes the ends of the pieces and looks for the nearest point of the
    // curve, so a stray piece would be found even if the rest covers the curve.
    for (const zgeomline_tag& g : pieces) {
        for (double px : {double(g.start.x), double(g.end.x)}) {
            double py = px == g.start.x ? g.start.y : g.end.y;
            double best = 1e9;
            for (int i = 0; i <= 4000; ++i) {
                double x, y;
                bez(i / 4000.0, &x, &y);
                best = std::min(best, std::hypot(x - px, y - py));
            }
            EXPECT_LE(best, 0.0635);
        }
    }

    // An empty scan saves an empty design; a scan that cannot start gives 0.
    kelx_script_return(KELX_PLATE, 10, 0, "");
    // A scan that starts but counts no lines is a success: the export answers 1 and leaves a file
    // that opens.
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("empty.kvd"))})), 1);
    std::unique_ptr<CCadDoc> empty(app.OpenDocument(nullptr, path("empty.kvd").c_str(), nullptr));
    ASSERT_NE(empty, nullptr);
    CReadKvd none(dynamic_cast<CCadDesDoc*>(empty.get()), 5);
    int items = 0;
    for (int code = none.GetNextItem(); code != KVD_END; code = none.GetNextItem())
        items += code == KVD_LINE || code == KVD_BEZIER;
    EXPECT_EQ(items, 0);
    kelx_script_return(KELX_PLATE, 10, 6, "bad scan");
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("no.kvd"))})), 0);
    // access answers something other than 0 when the file is not there. The scan is started before
    // the design file is made, so a failed start leaves nothing to clean up.
    EXPECT_NE(access(path("no.kvd").c_str(), F_OK), 0) << "nothing made";
    kelx_reset();
}

// Geometry types other than lines and arcs are beziers; the counts come from
// the scan and the lines from the plate's queue.
TEST_F(Kelx, ExportWritesOtherGeometryTypesAsBeziers)
{
    open_layout();
    // Start (0, 0), end (30, 0), then the controls (5, 20) and (25, 20): the order used by the
    // plate for its eight values.
    const double b[8] = {0, 0, 30, 0, 5, 20, 25, 20};
    kelx_script_return(KELX_PLATE, 10, 0, "");
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("x.kvd"))})), 1);
    kelx_reset();
    // Two lines queued: types 0 and 3, each with the bezier above; the scan of
    // the layout says how many to take, so take them from a scan of two.
    kelx_script_design_line(0, 1, b);
    kelx_script_design_line(3, 1, b);
    kelx_call_log_clear();
    // The scan's count is the layout's (6 items); the first two come from the queue.
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("b.kvd"))})), 1);
    CCadApp app;
    std::unique_ptr<CCadDoc> back(app.OpenDocument(nullptr, path("b.kvd").c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    CReadKvd reader(dynamic_cast<CCadDesDoc*>(back.get()), 5);
    int near_bezier = 0;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_LINE)
            continue;
        zgeomline_tag g{};
        reader.GetLine(&g);
        // The layout's own line also starts at the origin but ends at (100, 0). Asking for an end
        // above 1 leaves it out and counts just the rising first pieces of the two beziers.
        if (std::fabs(g.start.x - 0) < 1e-3 && std::fabs(g.start.y) < 1e-3 && g.end.y > 1.0f)
            ++near_bezier;   // a first piece of one of the two beziers
    }
    EXPECT_EQ(near_bezier, 2);
}

}  // namespace

namespace {

// Arcs come from the plate as start, end, centre and a signed sweep in
// degrees; the file must hold the same arc: a clockwise sweep as a negative
// radius, one over 180 degrees as the larger of the two arcs. The line type
// goes to the item with pointage 2.
TEST_F(Kelx, ExportKeepsEachArcsCentreAndSweepAndTheLineType)
{
    open_layout();
    zvlobj scan = call("KelxPlate_InitDesignLineScan", {I(0), I(0), I(3)});
    ASSERT_EQ(status_of(scan), 0);
    // The export takes as many lines as the scan counts, so the count is asked for first and the
    // queue filled to exactly that number below.
    const long count = zvl_int(zvl_array_elements(scan)[1]);
    struct Arc {
        double v[8];    // start, end, centre, (unused, sweep)
        double sweep;   // degrees, as read back
    };
    // Each arc has radius 10 about its own centre, far from the layout's lines.
    const Arc arcs[] = {
        {{510, 500, 500, 510, 500, 500, 0, 90}, 90},       // a quarter anticlockwise
        {{1010, 500, 1000, 510, 1000, 500, 0, -270}, -270},   // three quarters clockwise
        {{1510, 500, 1500, 490, 1500, 500, 0, -90}, -90},   // a quarter clockwise
        {{2010, 500, 1990, 500, 2000, 500, 0, 180}, 180},   // a half, anticlockwise: not the larger
        {{2510, 500, 2500, 490, 2500, 500, 0, 270}, 270},   // three quarters anticlockwise
    };
    const long n = sizeof arcs / sizeof arcs[0];
    ASSERT_GE(count, n) << "the scan hands out the queued lines first";
    for (long i = 0; i < count; ++i) {
        if (i < n) {
            kelx_script_design_line(2, 7, arcs[i].v);
        } else {
            // Filler lines start at x 5000, away from the arcs, and carry the same line type, so
            // the check of the type holds for whatever item is read.
            const double far[8] = {5000.0 + 10 * i, 0, 5005.0 + 10 * i, 0, 0, 0, 0, 0};
            kelx_script_design_line(1, 7, far);
        }
    }
    std::string e = path("arcs.kvd");
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(e)})), 1);
    kelx_reset();

    CCadApp app;
    std::unique_ptr<CCadDoc> back(app.OpenDocument(nullptr, e.c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    CReadKvd reader(dynamic_cast<CCadDesDoc*>(back.get()), 5);
    int found[n] = {};
    int items = 0;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_LINE && code != KVD_BEZIER)
            continue;
        ++items;
        EXPECT_EQ(reader.GetTypeCode(), 7) << "the line type";
        EXPECT_FLOAT_EQ(reader.GetPointage(), 2.0f);
        if (code != KVD_LINE)
            continue;
        zgeomline_tag g{};
        reader.GetLine(&g);
        for (long i = 0; i < n; ++i) {
            const Arc& a = arcs[i];
            if (std::fabs(g.start.x - a.v[0]) > 1e-3 || std::fabs(g.start.y - a.v[1]) > 1e-3)
                continue;
            ++found[i];
            EXPECT_NEAR(g.end.x, a.v[2], 1e-3) << a.sweep;
            EXPECT_NEAR(g.end.y, a.v[3], 1e-3) << a.sweep;
            EXPECT_NEAR(g.centre.x, a.v[4], 1e-3) << a.sweep;
            EXPECT_NEAR(g.centre.y, a.v[5], 1e-3) << a.sweep;
            EXPECT_NEAR(g.radius, 10.0, 1e-3) << a.sweep;
            // The plate gives the sweep in degrees and the reader in radians, hence the
            // conversion.
            EXPECT_NEAR(g.sweep * 180.0 / M_PI, a.sweep, 1e-2) << a.sweep;
        }
    }
    // Equal counts show that an arc is stored as one item and not split, whatever its sweep.
    EXPECT_EQ(items, count) << "one item a line";
    for (long i = 0; i < n; ++i)
        EXPECT_EQ(found[i], 1) << "the arc of sweep " << arcs[i].sweep;
}

// Record lines whose values are reordered, filled in or turned on the way:
// the seventh value of a 3D model written with its sign reversed, the sheet's
// fifth and sixth numbers swapped, absent values as zeros.
TEST_F(Kelx, RecordLinesShowTheValuesAsPassed)
{
    open_layout();
    ASSERT_EQ(zvl_int(call("Kelx_StartRecord", {S(path("rec.txt"))})), 0);
    testing::internal::CaptureStdout();
    call("Kelx_SaveAs3DVRMLOpt", {S("p")});
    call("Kelx_RegisterBitmapSide", {S("a"), S("b"), I(3), I(4)});
    call("Kelx_SetCodeForEmbDesign", {I(3), I(1)});
    call("KelxLayout_SetSheetSize", {I(100), I(200), I(1), I(2), I(3)});
    call("KelxLayout_PlaceOneupOnSheet", {I(4)});
    call("KelxPlate_AddCoordinate", {R(1.5), R(-2)});
    std::fflush(stdout);
    // Standard output is collected before the record is ended, the file read only after it, when
    // the text has been written out.
    std::string out = testing::internal::GetCapturedStdout();
    call("Kelx_EndRecord");
    std::ifstream in(path("rec.txt"));
    std::stringstream file;
    file << in.rdbuf();
    // Reals are printed with six decimals. The sheet given as 100, 200, 1, 2, 3 is logged with 0
    // fifth and 3 sixth, matching the order in which the call passes it.
    const std::string want = "m_kelx->SaveAs3DVRMLOpt(p,1,0,2,3,1,-1,0,0,0,0,0,0,0.000000);\n"
                             "m_kelx->RegisterBitmapSide(a,b,3,4,0,0,0,2,false, false, false);\n"
                             "status = m_kelx->SetCodeForEmbDesign(3, 1);\n"
                             "m_kelxLayout.SetSheetSize(100.000000, 200.000000, 1.000000, 2.000000, 0.000000, "
                             "3.000000);\n"
                             "m_kelxLayout.PlaceOneupOnSheet(4, 0, 0.000000, 0.000000, 0.000000, 0);\n"
                             "m_kelxPlate.AddCoordinate(1.500000, -2.000000);\n";
    EXPECT_EQ(file.str(), want);
    EXPECT_EQ(out, want);
}

// A tuning dialog that fails answers its status with the tuning object's own
// error text, and the object is given up all the same.
TEST_F(Kelx, FailingTuningDialogAnswersItsErrorTextAndDropsTheObject)
{
    // The file exists, so the failure below comes from the scripted status alone and not from a
    // missing file.
    std::ofstream(path("t.tun")) << "tuning\n";
    expect_pair(call("Kelx_ImportTuning"), 0, nullptr, "tuning");
    kelx_script_return(KELX_TUNING, 3, 4, "Tuning file is damaged");
    expect_pair(call("KelxTune_RunItemDlg", {I(2), S(path("t.tun"))}), 4, "Tuning file is damaged", "a failed dialog");
    kelx_reset();
    expect_pair(call("KelxTune_RunItemDlg", {I(2), S(path("t.tun"))}), -1, NO_CONTROL, "dropped after the failure");
    // No control was loaded in this test, so the tuning object was the only one alive. Zero here,
    // with the module still loaded, shows that the dialog drops it at once and not at the unload.
    EXPECT_EQ(kelx_live_objects(), 0);
}

}  // namespace

namespace {

// A half circle comes from the plate with a sweep of exactly 180 degrees
// either way; the clockwise one must come back clockwise, on its own side of
// the chord, not as the other half. A line and a bezier of another geometry
// type go with it, and the scan's two arguments reach the plate with the
// fixed 3.
// A half circle across a diagonal far from the origin: centre (500, 500),
// radius 5, from 45 degrees through -180, so from (503.5355, 503.5355) to
// (496.4645, 496.4645). It must come back as a half circle about its centre,
// whatever single precision does to its ends.
TEST_F(Kelx, ExportKeepsADiagonalHalfCircleFarFromTheOrigin)
{
    open_layout();
    // q is 5 times the root of one half, about 3.5355, the offset of both ends from the centre
    // along x and y.
    const double r = 5.0, c = 500.0, q = r * std::sqrt(0.5);
    const double arc[8] = {c + q, c + q, c - q, c - q, c, c, 45, -180};
    kelx_script_design_line(2, 1, arc);
    std::string e = path("diag.kvd");
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(e)})), 1);
    kelx_reset();

    CCadApp app;
    std::unique_ptr<CCadDoc> back(app.OpenDocument(nullptr, e.c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    CReadKvd reader(dynamic_cast<CCadDesDoc*>(back.get()), 5);
    int arcs = 0;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_LINE)
            continue;
        zgeomline_tag g{};
        reader.GetLine(&g);
        // One queued arc does not fill the scan, so other items follow it; they are told apart by
        // their start point.
        if (std::fabs(g.start.x - (c + q)) > 1e-3 || std::fabs(g.start.y - (c + q)) > 1e-3)
            continue;
        ++arcs;
        // Ends and radius alone would not fix this arc well enough. Near 500 single precision
        // steps by about 0.00003; a half chord short by 0.00001 at radius 5 would turn the sweep
        // by about 0.23 degrees and move the centre by about 0.01, both far outside these limits.
        EXPECT_NEAR(g.sweep * 180.0 / M_PI, -180.0, 1e-3);
        EXPECT_NEAR(g.centre.x, c, 1e-3);
        EXPECT_NEAR(g.centre.y, c, 1e-3);
        EXPECT_NEAR(g.radius, r, 1e-3);
        EXPECT_NEAR(g.length, M_PI * r, 1e-3);
    }
    EXPECT_EQ(arcs, 1);
}

TEST_F(Kelx, ExportKeepsTheDirectionOfAHalfCircle)
{
    open_layout();
    // 30 across and 40 up, so the length read back must be 50.
    const double line[8] = {10, 20, 40, 60, 0, 0, 0, 0};
    // The two half circles have the same shape of chord and differ only in the sign of the sweep.
    // The clockwise one passes below its centre, the other above.
    const double clockwise[8] = {1110, 0, 1090, 0, 1100, 0, 0, -180};
    const double anticlockwise[8] = {2110, 0, 2090, 0, 2100, 0, 0, 180};
    const double bezier[8] = {3000, 0, 3030, 0, 3005, 20, 3025, 20};
    kelx_script_design_line(1, 4, line);
    kelx_script_design_line(2, 4, clockwise);
    kelx_script_design_line(2, 4, anticlockwise);
    kelx_script_design_line(5, 4, bezier);
    kelx_call_log_clear();
    std::string e = path("half.kvd");
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(e)})), 1);
    std::vector<kelx_call> scans;
    for (const kelx_call& c : kelx_call_log())
        if (c.object == "plate" && c.id == 10)
            scans.push_back(c);
    // The export starts its scan once, since a second start would begin the lines again from the
    // first.
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(letters(scans[0]), "lllL");
    EXPECT_EQ(scans[0].params[2].integer, 3);
    kelx_reset();

    CCadApp app;
    std::unique_ptr<CCadDoc> back(app.OpenDocument(nullptr, e.c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    CReadKvd reader(dynamic_cast<CCadDesDoc*>(back.get()), 5);
    int lines = 0, bezier_pieces = 0;
    // Starting from 0 makes an arc that is never found fail the comparison with 180 below.
    std::vector<double> sweeps(2, 0.0);
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_LINE)
            continue;
        zgeomline_tag g{};
        reader.GetLine(&g);
        if (std::fabs(g.start.x - 10) < 1e-3 && std::fabs(g.start.y - 20) < 1e-3) {
            ++lines;
            // The reader marks a straight item by a radius below 0, so the radius has to be looked
            // at before centre or sweep are used.
            EXPECT_LT(g.radius, 0.0f) << "straight";
            EXPECT_NEAR(g.length, 50.0, 1e-3);
            EXPECT_EQ(reader.GetTypeCode(), 4);
        }
        for (int k = 0; k < 2; ++k) {
            const double* a = k == 0 ? clockwise : anticlockwise;
            if (std::fabs(g.start.x - a[0]) > 1e-3 || std::fabs(g.start.y) > 1e-3)
                continue;
            EXPECT_NEAR(g.centre.x, a[4], 1e-3);
            EXPECT_NEAR(g.centre.y, 0.0, 1e-3);
            EXPECT_NEAR(g.radius, 10.0, 1e-3);
            sweeps[static_cast<size_t>(k)] = g.sweep * 180.0 / M_PI;
        }
        // The curve stays between its ends in x, 3000 to 3030; the margin of 0.1 allows for
        // rounding of the pieces.
        if (g.start.x >= 2999.9f && g.start.x <= 3030.1f)
            ++bezier_pieces;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_NEAR(sweeps[0], -180.0, 1e-2) << "clockwise, through (1100, -10)";
    EXPECT_NEAR(sweeps[1], 180.0, 1e-2) << "anticlockwise, through (2100, 10)";
    EXPECT_GT(bezier_pieces, 0) << "geometry type 5 is a bezier";

    // A scan the plate cannot start (no design 4) makes nothing.
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(4), I(9), S(path("n4.kvd"))})), 0);
    EXPECT_NE(access(path("n4.kvd").c_str(), F_OK), 0);
}

}  // namespace

namespace {

// Sixteen-bit answers are signed: a getter of the control, a one-up number of
// the layout. Taking back a coordinate answers its bare status, and closing a
// design does not look at the status.
TEST_F(Kelx, SixteenBitAnswersAreSignedAndUndoAnswersItsBareStatus)
{
    open_layout();
    // 65533 is 0xFFFD, which as a signed 16-bit number is -3. The setter passes the low bits on
    // without complaint, and the getter shows the sign.
    expect_pair(call("Kelx_SetGrainDirection", {I(65533)}), 0, nullptr, "grain set");
    zvlobj grain = call("Kelx_GetGrainDirection");
    EXPECT_EQ(status_of(grain), 0);
    EXPECT_EQ(zvl_int(zvl_array_elements(grain)[1]), -3) << "the low 16 bits, sign-extended";
    // The low 16 bits of 0x2FFFE are 0xFFFE, that is -2. It is not 0, so it counts as a one-up
    // number and no error text is fetched.
    kelx_script_return(KELX_LAYOUT, 2, 0x2FFFE, "");
    expect_pair(call("KelxLayout_AddOneup", {S("o")}), -2, nullptr, "low 16 bits -2");
    kelx_reset();

    expect_pair(call("KelxPlate_InitCoordinateList"), 0, nullptr, "a new list");
    // Undo is an exception to the usual pair: its status 1 comes with nil, so a script cannot
    // expect an explanation beside it.
    expect_pair(call("KelxPlate_UndoCoordinate"), 1, nullptr, "nothing to take back: no error text");
    expect_pair(call("KelxPlate_AddCoordinate", {R(1.5), R(-2.5)}), 0, nullptr, "add");
    expect_pair(call("KelxPlate_UndoCoordinate"), 0, nullptr, "taken back");

    kelx_script_return(KELX_CONTROL, 11, 3, "cannot close");
    expect_pair(call("Kelx_CloseDesign"), 0, nullptr, "the status of a close is not used");
    kelx_reset();
}

// Arcs about centres on every side of the origin, of sweeps below and above
// 180 degrees both ways, a line and a bezier of geometry type 4: each comes
// back with its centre, radius, signed sweep, length and line type.
TEST_F(Kelx, ExportKeepsArcsOfEverySweepAndPlace)
{
    CCadApp app;
    {
        // A layout of six lines, so that the scan takes the six queued ones.
        std::unique_ptr<CCadDoc> doc(app.CreateNewDocument("", CADDOC_DESIGN));
        {
            CCreateKvd w(dynamic_cast<CCadDesDoc*>(doc.get()), false);
            // Six lines make the scan count six, the number queued below: one line, four arcs and
            // one bezier. They lie far off at x 9000, so one slipping through would match none of
            // the checks.
            for (int i = 0; i < 6; ++i)
                w.OutputLine(9000.0f + 10 * i, 0, 9005.0f + 10 * i, 0);
        }
        CCadMfgDoc mfg(doc->ReleaseZDoc());
        ASSERT_EQ(mfg.SaveDocument(path("six.mfg").c_str(), 0), 1);
    }
    // Checked before any control is loaded: without a plate the export answers nil, which differs
    // from the 0 of a failed export.
    EXPECT_TRUE(is_nil(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("n.kvd"))}))) << "no plate";
    call("Kelx_LoadControl");
    expect_pair(call("Kelx_OpenDesign", {S(path("six.mfg"))}), 0, nullptr, "open");
    expect_pair(call("Kelx_PlateMaking"), 0, nullptr, "plate");
    zvlobj scan = call("KelxPlate_InitDesignLineScan", {I(0), I(0), I(3)});
    ASSERT_EQ(zvl_int(zvl_array_elements(scan)[1]), 6);

    const double d2r = M_PI / 180;
    struct Arc {
        double cx, cy, r, from, sweep;   // centre, radius, start angle and sweep in degrees
        long type;
    };
    // Each arc has a line type of its own, and the reading loop finds it by that number instead of
    // by position. Types 40 and 38 are kept for the line and the bezier.
    const Arc arcs[] = {
        {-300, 250, 20, 30, 45, 2},          // small, anticlockwise
        {40, -60, 12.5, 200, -135, 3},       // small, clockwise
        {1000.5, -2000.25, 7, -90, 200, 9},  // large, anticlockwise
        {-5, -5, 3, 0, -300, 12},            // large, clockwise
    };
    const double line[8] = {-10.25, -20.5, 30.75, 10.25, 0, 0, 0, 0};   // 41 by 30.75: 51.25 long
    const double bezier[8] = {-100, -100, -60, -100, -95, -80, -65, -80};
    kelx_script_design_line(1, 40, line);
    for (const Arc& a : arcs) {
        // Ends are worked out from centre, radius and angles: the second arc starts at 200 degrees
        // and ends at 200 - 135 = 65. The seventh value stays 0 whatever the start angle is, so
        // the export has to manage with the points and the sweep.
        const double v[8] = {a.cx + a.r * std::cos(a.from * d2r),
                             a.cy + a.r * std::sin(a.from * d2r),
                             a.cx + a.r * std::cos((a.from + a.sweep) * d2r),
                             a.cy + a.r * std::sin((a.from + a.sweep) * d2r),
                             a.cx,
                             a.cy,
                             0,
                             a.sweep};
        kelx_script_design_line(2, a.type, v);
    }
    kelx_script_design_line(4, 38, bezier);
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("t.kvd"))})), 1);
    kelx_reset();

    std::unique_ptr<CCadDoc> back(app.OpenDocument(nullptr, path("t.kvd").c_str(), nullptr));
    ASSERT_NE(back, nullptr);
    CReadKvd reader(dynamic_cast<CCadDesDoc*>(back.get()), 5);
    int found[4] = {}, lines = 0, pieces = 0, beziers = 0;
    for (int code = reader.GetNextItem(); code != KVD_END; code = reader.GetNextItem()) {
        if (code != KVD_LINE && code != KVD_BEZIER)
            continue;
        // Applies to lines and beziers alike, so it stands before the two kinds are separated.
        EXPECT_FLOAT_EQ(reader.GetPointage(), 2.0f);
        if (code != KVD_LINE) {
            ++beziers;
            continue;
        }
        zgeomline_tag g{};
        reader.GetLine(&g);
        const int type = reader.GetTypeCode();
        if (type == 40) {
            ++lines;
            EXPECT_NEAR(g.length, 51.25, 1e-3);
            continue;
        }
        if (type == 38) {
            ++pieces;
            // The bezier's x values lie between -100 and -60, so a piece whose end leaves that
            // range by more than 0.001 does not belong to it.
            EXPECT_GE(std::min(g.start.x, g.end.x), -100.001f);
            EXPECT_LE(std::max(g.start.x, g.end.x), -59.999f);
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            const Arc& a = arcs[i];
            if (type != a.type)
                continue;
            ++found[i];
            EXPECT_NEAR(g.centre.x, a.cx, 2e-3) << a.sweep;
            EXPECT_NEAR(g.centre.y, a.cy, 2e-3) << a.sweep;
            EXPECT_NEAR(g.radius, a.r, 2e-3) << a.sweep;
            EXPECT_NEAR(g.sweep / d2r, a.sweep, 1e-2) << a.sweep;
            // Arc length is the radius times the size of the sweep in radians, so the sign is
            // removed first. The first arc gives 20 * 45 degrees, about 15.708.
            EXPECT_NEAR(g.length, a.r * std::fabs(a.sweep) * d2r, 2e-3) << a.sweep;
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_GT(pieces, 0) << "the bezier as arcs, with its line type";
    EXPECT_EQ(beziers, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(found[i], 1) << arcs[i].sweep;
    // A file that cannot be written: the writer's failure value.
    EXPECT_EQ(zvl_int(call("KelxPlate_ExportEmbDesign", {I(0), I(0), S(path("no/dir/t.kvd"))})), 0);
}

}  // namespace
