// Shared pieces of the plug-in's tests: the module loaded once through the
// runtime's loader, calls with argument words, contour-database objects built
// from lists of points, and the contours of a result read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plax_db/plax_db.h"
#include "platform/zvlshr/zvlshr.h"

namespace ckrtest {

// The module, loaded at the first use and kept for the process.
inline zvlmodule* module()
{
    static zvlmodule* m = nullptr;
    if (m == nullptr) {
        char error[512] = "";
        m = zvl_module_load(CKR_MODULE_PATH, "pellarckrbltin", error, sizeof error);
        EXPECT_NE(m, nullptr) << error;
    }
    return m;
}

inline zvlobj call(const char* name, const std::vector<zvlobj>& args)
{
    return zvl_call(module(), name, static_cast<int>(args.size()), args.data());
}

// One segment of a contour read back.
struct seg {
    std::uint32_t kind;
    float sx, sy, ex, ey;
    PLAX_fsegment raw;
};
struct contour {
    bool closed;
    std::vector<seg> segs;
};

inline std::vector<contour> contours_of(PLAX_obj* obj)
{
    std::vector<contour> out;
    PLAX_iter it;
    OBJ_all_components(&it, obj);
    PLAX_contour* c = nullptr;
    while (OBJ_next(&it, &c)) {
        contour k{CNT_is_closed(c) != 0, {}};
        PLAX_iter si;
        CNT_all_fsegments_no_false_anchors(&si, c);
        PLAX_fsegment* s = nullptr;
        while (CNT_next_fsegment(&si, &s))
            k.segs.push_back({s->kind & fsgm_kind_mask, s->start[0], s->start[1], s->end[0], s->end[1], *s});
        out.push_back(k);
    }
    return out;
}

inline std::vector<contour> contours_of(zvlobj value) { return contours_of(PLAX_get_handle(value)); }

// A contour object of one contour through the points (straight segments).
inline PLAX_obj* polyline_object(const std::vector<std::pair<float, float>>& pts, bool closed)
{
    PLAX_obj* obj = CNO_create();
    PLAX_contour* c = CNT_create();
    CNT_moveto(c, pts[0].first, pts[0].second);
    for (std::size_t i = 1; i < pts.size(); ++i)
        CNT_lineto(c, pts[i].first, pts[i].second);
    if (closed)
        CNT_make_closed(c);
    OBJ_insert_last(obj, c);
    return obj;
}

// A group of the objects, wrapped as a runtime value.
inline zvlobj group_value(const std::vector<PLAX_obj*>& objects)
{
    PLAX_obj* g = PLAX_group_create();
    for (PLAX_obj* o : objects)
        OBJ_insert_sub(g, o);
    return OBJ_make_zvl(g);
}

// Sets or clears an environment variable for one test.
class env_guard {
public:
    env_guard(const char* name, const char* value) : name_(name)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~env_guard() { unsetenv(name_.c_str()); }

private:
    std::string name_;
};

// Frees the runtime's values after each test.
class Module : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("MAX_CKR_LINES");
        unsetenv("PELLAR_CKR_GAPTOLERANCE");
        ASSERT_NE(module(), nullptr);
    }
    void TearDown() override { zvl_runtime_end(); }
};

}  // namespace ckrtest
