// Test fixture of the filter, reference and scan tests: an interpreter state
// of its own and small designs built item by item (lines, arcs, sections and
// sections that place other documents), freed again after each test.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/rule_type_class.h"

// No shift and unit factors, so points stay where they are. Tests copy it and set tx to get a
// plain shift.
constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};

// Each test runs on its own interpreter record, put in place of the global one and taken out at
// the end. Documents made by new_doc() belong to the fixture, so tests neither close nor delete
// them.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = zstate;
        state_.reset(new zstate_rec{});
        // Switched before the calls that follow, so that they work on this test's record and not
        // on the saved one.
        zstate = state_.get();
        msgcode_clear();
        xform_identity_init();
        rule_type_class_init();
        filter_global_reset();
        doc_ = new_doc("MAIN.KVD");
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        // The current document and view are let go first, so that neither points into a document
        // that is about to be deleted.
        current_doc_set(nullptr);
        current_view_set(nullptr);
        // Placed documents go with the placements that hold them.
        for (auto it = docs_.rbegin(); it != docs_.rend(); ++it) itemtree_free(&(*it)->root);
        // Documents are deleted only after all trees are gone: releasing a placement lowers the
        // use count of the document it holds, which must still exist then.
        for (zdoc_tag* d : docs_) {
            doc_release_contents(d);
            delete d;
        }
        // Put back last, because the clean-up above still runs on this test's record.
        zstate = saved_;
    }

    // The code is six characters without a terminator; when nothing is set it reads as six blanks.
    static std::string code() { return std::string(zstate->msgcode.data(), 6); }

    zdoc_tag* new_doc(const char* name)
    {
        zdoc_tag* d = new zdoc_tag{};
        doc_init(d);
        std::strncpy(d->name, name, DOC_NAME_LEN - 1);
        d->open = 1;
        // This one use is the fixture's own. Releasing placements brings the count back to 1 at
        // the lowest, so placement_release() never frees a document that TearDown is going to
        // delete.
        d->use_count = 1;
        d->root = section_node_new("");
        itemref_init(d, d->root, &d->pos);
        docs_.push_back(d);
        return d;
    }

    // Makes a straight segment that is not yet in any tree. The caller frees it unless it is
    // handed to add().
    static zitem* line_item(int line, float x1, float y1, float x2, float y2, int16_t type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zlineitem* l = item_as_line(it);
        l->line = static_cast<int16_t>(line);
        l->type = type;
        l->pointage = 2;
        // Negative marks a straight line; code that reads the segment takes zero or more for an
        // arc.
        l->seg.radius = -1;
        l->seg.start = {x1, y1};
        l->seg.end = {x2, y2};
        l->seg.centre = {0, 0};
        l->seg.sweep = 0;
        float dx = x2 - x1, dy = y2 - y1;
        l->seg.length = std::sqrt(dx * dx + dy * dy);
        return it;
    }

    // A counter-clockwise arc about (cx, cy) from angle a0 sweeping s.
    static zitem* arc_item(int line, float cx, float cy, float r, float a0, float s, int16_t type = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zlineitem* l = item_as_line(it);
        l->line = static_cast<int16_t>(line);
        l->type = type;
        l->pointage = 2;
        l->seg.radius = r;
        l->seg.centre = {cx, cy};
        l->seg.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        // Angles are in radians. With radius 5, start angle 0 and sweep 1 the end lies about
        // (2.70, 4.21) from the centre.
        l->seg.end = {cx + r * std::cos(a0 + s), cy + r * std::sin(a0 + s)};
        l->seg.sweep = s;
        // A clockwise arc has a negative sweep but still a positive length.
        l->seg.length = std::fabs(s) * r;
        return it;
    }

    // Hands the item over to the tree. `d` must be the document whose tree holds the section;
    // without it doc_ is assumed.
    zitemtree* add(zitemtree* section, zitem* it, zdoc_tag* d = nullptr)
    {
        return itemtree_insert_item(d ? d : doc_, &it, section);
    }
    zitemtree* add_line(zitemtree* section, int line, float x1, float y1, float x2, float y2,
                        zdoc_tag* d = nullptr)
    {
        return add(section, line_item(line, x1, y1, x2, y2), d);
    }
    // Returns the new section's node, which serves as the parent for further items until an
    // insertion moves its header.
    zitemtree* add_section(zitemtree* parent, int line, const char* name, int cls = 0,
                           zdoc_tag* d = nullptr)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        s->sclass = static_cast<int16_t>(cls);
        field_name(s->name, name);
        s->placement = kIdentity;
        return itemtree_insert_item(d ? d : doc_, &it, parent);
    }
    // The placed design should be complete by now, since its box is taken during this call.
    zitemtree* add_placed(zitemtree* parent, int line, const char* name, zdoc_tag* placed,
                          const ztransform_tag& t)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        field_name(s->name, name);
        s->include = 1;
        std::strncpy(s->path, placed->name, sizeof s->path - 1);
        s->placement = t;
        // section_place_doc() does not count the use, so it is done here; releasing the placement
        // takes it off again.
        placed->use_count++;
        zitemtree* n = section_place_doc(it, parent, placed);
        // The node has its own copies of the name, class, line and transform, so the item is no
        // longer needed.
        item_free(&it);
        return n;
    }
    // Fills the field with blanks first and writes no terminator; text beyond ten characters is
    // cut.
    static void field_name(char* name10, const char* text)
    {
        std::memset(name10, ' ', SECTION_NAME_LEN);
        std::memcpy(name10, text, std::min<size_t>(std::strlen(text), SECTION_NAME_LEN));
    }

    // The items of a whole scan as short texts: "S:NAME", "N", "L100".
    static std::vector<std::string> walk(zscandata* s, bool free_items)
    {
        std::vector<std::string> out;
        zitem* it = nullptr;
        // The pointer is this function's copy and the walk runs to the end, so the caller must not
        // use its own afterwards. A null scan gives an empty list.
        while (s && scan_next(&s, &it)) {
            if (!it) continue;
            if (it->kind == TSECTION) {
                char n[11];
                std::memcpy(n, item_as_section(it)->name, 10);
                n[10] = 0;
                std::string t(n);
                while (!t.empty() && t.back() == ' ') t.pop_back();
                out.push_back("S:" + t);
                item_free(&it);
            } else if (it->kind == TNULL) {
                out.push_back("N");
                item_free(&it);
            } else {
                out.push_back("L" + std::to_string(it->line));
                // Only for scans started with copies; otherwise the line items are the tree's own.
                if (free_items) item_free(&it);
            }
        }
        return out;
    }

    zdoc_tag* doc_ = nullptr;

private:
    // In order of creation; TearDown frees the trees in reverse.
    std::vector<zdoc_tag*> docs_;
    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
};
