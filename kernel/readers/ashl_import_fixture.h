// Helpers of the ASHL import's tests: a started kernel with one design
// document, a small stand-in tuning (its line-type table maps ".linetype"
// 101, 102, 103 and 80 to rule types 1, 2, 3 and 34), drawing objects made
// in memory, and the items of a section.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_import.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"
#include "kernel/readers/ashl_test_fixture.h"

// Settings the stand-in tuning loads, and its fold-up pair.
struct ashl_fake_tuning {
    // The hooks are plain function pointers, so the lambdas below cannot capture anything. What a
    // test wants loaded therefore sits in function-local statics, which outlive the test and are
    // reset in SetUp.
    static zashltuning& settings()
    {
        static zashltuning s;
        return s;
    }
    // Empty means no fold-up. Two entries are the model name and the layer name, in that order,
    // and foldup_count reports one pair for exactly that size.
    static std::vector<std::string>& foldup()
    {
        static std::vector<std::string> pair;
        return pair;
    }
    static zashltuninghooks hooks()
    {
        // Value-initialised, so the hooks not set below (define_special_rules, main_model,
        // hatch_style, font_map) stay null, and the import under test runs without them.
        zashltuninghooks h{};
        // Any file name containing "missing" plays the unreadable tuning file and leaves t
        // untouched. Otherwise the whole settings record replaces t, including its null record
        // pointer.
        h.load = [](const char* file, zashltuning* t) {
            if (std::strstr(file, "missing") != nullptr)
                return false;
            *t = settings();
            return true;
        };
        h.release = [](zashltuning*) {};
        // Refuses a single name in a single list: layer "Foldup" of the main model (list 0). The
        // same layer name in another model (list 2) is let through.
        h.skip = [](const zashltuning*, int list, const char* name) {
            return list == 0 && std::strcmp(name, "Foldup") == 0;
        };
        h.line_type = [](const zashltuning*, const vtlObject* o, int16_t* type, int16_t* pointage,
                         uint8_t* subtype) {
            const int lt = vtlAttrLinetype(o);
            *type = lt == 101 ? 1 : lt == 102 ? 2 : lt == 103 ? 3 : lt == 80 ? 34 : 1;
            *pointage = 2;
            *subtype = 0;
        };
        h.foldup_count = [](const zashltuning*) { return foldup().size() == 2 ? 1 : 0; };
        // The pointers handed out belong to the strings of the static pair, so they hold until a
        // test changes the pair or SetUp clears it.
        h.foldup_entry = [](const zashltuning*, int, const char** model, const char** layer) {
            *model = foldup()[0].c_str();
            *layer = foldup()[1].c_str();
        };
        return h;
    }
};

class AshlImportTest : public CommandDocTest {
protected:
    void SetUp() override
    {
        CommandDocTest::SetUp();
        // The hook table is one global for the whole process. It is saved here and put back in
        // TearDown, so a test that empties it, as the failure test does, cannot affect the next
        // one.
        saved_hooks_ = ashl_tuning_hooks;
        ashl_tuning_hooks = ashl_fake_tuning::hooks();
        ashl_fake_tuning::settings() = zashltuning{};
        ashl_fake_tuning::foldup().clear();
        vtlRegisterTypes();
    }
    void TearDown() override
    {
        ashl_tuning_hooks = saved_hooks_;
        CommandDocTest::TearDown();
    }

    // z stays 0 and w stays 1 from the line's defaults. The object is not freed by the caller.
    static vtlObject* line(double x0, double y0, double x1, double y1, const char* linetype = nullptr)
    {
        vtlLine* l = static_cast<vtlLine*>(vtlNewObject(VTL_LINE));
        l->start[0] = x0;
        l->start[1] = y0;
        l->end[0] = x1;
        l->end[1] = y1;
        if (linetype != nullptr)
            vtlAttrSet(l, ".linetype", linetype);
        return l;
    }
    // A text object of the runs with a character style of that height and font.
    static vtlTextObj* text(const std::vector<const char*>& runs, double height = 0.0, const char* font = nullptr,
                            int flags = 0)
    {
        vtlTextObj* t = static_cast<vtlTextObj*>(vtlNewObject(VTL_TEXTED));
        for (int i = 0; i < 16; ++i)
            t->matrix[i] = i % 5 == 0 ? 1.0 : 0.0;
        vtlTextRun** tail = &t->runs;
        for (const char* r : runs) {
            vtlTextRun* run = static_cast<vtlTextRun*>(vtlAlloc(sizeof(vtlTextRun)));
            run->text = vtlPoolStrdup(r);
            *tail = run;
            tail = &run->next;
        }
        // The style hangs on the first run alone, which is where a dimension's text height is
        // looked up too. With height 0, or with no runs, the text has no style at all.
        if (height > 0.0 && t->runs != nullptr) {
            vtlStyle* s = static_cast<vtlStyle*>(vtlNewObject(VTL_STYLE));
            // 17 is the kind read_style gives a style record of code 0, the one with a character
            // height and font.
            s->kind = 17;
            s->charHeight = static_cast<float>(height);
            s->charS1 = static_cast<int16_t>(flags);
            s->fontName = font != nullptr ? vtlPoolStrdup(font) : nullptr;
            t->runs->runStyles = static_cast<vtlRunStyle*>(vtlAlloc(sizeof(vtlRunStyle)));
            t->runs->runStyles[0].style = s;
            t->runs->runStyleCount = 1;
        }
        return t;
    }
    // The items directly in a section, in line order.
    static std::vector<zitem*> items_of(zitemtree* section)
    {
        std::vector<zitem*> out;
        // An entry with a header is a sub-section. Returning true keeps the walk going after an
        // entry that is passed over.
        section_entries_each(section, [&](zitemtree* n) {
            if (n->header == nullptr && n->item != nullptr)
                out.push_back(n->item);
            return true;
        });
        return out;
    }
    static std::vector<zitemtree*> sections_of(zitemtree* section)
    {
        std::vector<zitemtree*> out;
        section_entries_each(section, [&](zitemtree* n) {
            if (n->header != nullptr)
                out.push_back(n);
            return true;
        });
        return out;
    }
    // Section names are blank-padded to SECTION_NAME_LEN. For a name of blanks find_last_not_of
    // gives npos, and npos + 1 is 0, so the result is an empty string.
    static std::string name_of(const zitemtree* n)
    {
        std::string s(n->header->name, SECTION_NAME_LEN);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Follows a colon-separated path one component at a time from the root. It yields null as soon
    // as a component is missing, and the root itself for an empty path.
    zitemtree* find(const char* path)
    {
        zitemtree* out = nullptr;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%s", path);
        zitemtree* node = doc_->root;
        char head[256];
        while (node != nullptr && buf[0] != '\0') {
            section_path_split_head(buf, head);
            node = section_find_child(doc_, node, head);
            // Clears whatever message a failed lookup may leave, so that looking for a section
            // does not disturb a later check of the message code.
            msgcode_clear();
        }
        out = node;
        return out;
    }
    std::string text_var(const char* name)
    {
        std::vector<char> buf(4097, '\0');
        var_get_string(doc_, name, buf.data());
        msgcode_clear();
        return buf.data();
    }
    std::string import(const char* fixture, const char* tuning = "")
    {
        std::snprintf(doc_->name, sizeof doc_->name, "%s", ashl_fixture(fixture).c_str());
        // Filled with x so that a code the import did not write shows up in the comparison.
        // Success is six blanks, not an empty string.
        char code[7] = "xxxxxx";
        ashl_import(doc_, tuning, code);
        return std::string(code, 6);
    }

    ashl_pool_scope pool_;
    zashltuning tune_;
    zashltuninghooks saved_hooks_{};
};
