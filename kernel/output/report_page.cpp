// Report pages: the page walk and the evaluation context of its texts.

#include "kernel/output/report_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_units.h"
#include "kernel/output/blank_tables.h"
#include "kernel/output/report_cells.h"
#include "kernel/output/report_legend.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/runtime/executor.h"
#include "kernel/core/zstate.h"

namespace {

// Evaluates the expressions of a report page's texts and puts the results on the page.
// report_table_draw sets up one zpagerun, and page_walk carries it down through the sections. For
// each text, evaluate selects the document and scales of the text's source, and the value then
// either becomes the displayed text or is exchanged for a legend. Rewritten texts are noted as
// references, which report_cells_fit uses once the whole page is done. Evaluation depends on
// shared state in zstate, which is set before each text and put back by context_reset.
constexpr int PRINT_ITEM_SOURCE = 100;          // sources above name print items
constexpr float UNIT_DIFF = 0.005f;
constexpr float MM_PER_INCH = 25.4f;
constexpr float INCH_PER_MM = 0.03937008f;
constexpr int STROKE_RUBBER = 10;
constexpr int DESIGN_KIND_NO_ITEMS = 5;
constexpr const char* PAGE_PREFIX = "TEMPOUTPUT:PAGE";

std::string upper(const std::string& s)
{
    std::string u(s);
    // The cast matters because toupper is undefined for negative values, which plain char can give
    // for characters beyond ASCII.
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string name_of(const zitemtree* s)
{
    // The stored name is padded with blanks to a fixed length, so it is copied by length and
    // trimmed. For a name of blanks only the search gives npos, and npos + 1 is 0, which erases
    // everything.
    std::string n(s->header->name, SECTION_NAME_LEN);
    n.erase(n.find_last_not_of(' ') + 1);
    return n;
}

// The report tables that the legend builtins fill are dropped before and
// after a page, so that no page sees another page's entries.
void report_tables_release()
{
    doc_hooks.lists_release(nullptr);
    blk_tables_release(nullptr);
}

// What one drawing of a page shares between all its sections. The documents and scales are
// borrowed from the caller; the reference list is built during the walk and freed by
// report_table_draw.
struct zpagerun {
    zdoc_tag* doc;        // the page's document
    zview_tag* view;
    zitemtree* page;
    std::string page_path;   // absolute path of the page
    const zreportdoc* docs;
    int doc_count;
    const zreportscales* sources;
    const zreportscales* items;
    int* uses_scale;
    zitem* refs;             // the reference list
    // The layout context from before the page; context_reset puts it back after each text, so it
    // must be saved before the first evaluation.
    zdoc_tag* saved_layout;
    int32_t saved_index;
};

// A replacement of a text's node by a legend.
struct zlegendrep {
    // Valid only until legend_apply deletes the leaves; after that only the line number below
    // identifies the place.
    zitemtree* leaf;
    int line;
    zitem* item;          // a single item, or
    zitem* items;         // the items of a section named `name`
    zitemtree* nested;    // a section to put inside it
    std::string name;
    int sclass;
    int stroke;
};

// Evaluates the expression in the context of the text's source; returns
// whether a document was current and the evaluation succeeded.
bool evaluate(zpagerun& run, const zplottext* t, const std::string& expr, std::string* value)
{
    value->clear();
    // Source numbers up to 100 choose an entry of the documents, higher ones a print item: 2 is
    // the second document, 103 the third print item. Zero or less counts as 1.
    const int source = t->spare <= 0 ? 1 : t->spare;
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    bool print_item = false;
    if (source <= PRINT_ITEM_SOURCE) {
        // A source beyond the given documents leaves doc null, so the evaluation fails and the
        // text is shown empty.
        if (source <= run.doc_count) {
            doc = run.docs[source - 1].doc;
            view = run.docs[source - 1].view;
        }
        zstate->report.xscale = run.sources ? run.sources->x[static_cast<size_t>(source - 1)] : 1.0f;
        zstate->report.yscale = run.sources ? run.sources->y[static_cast<size_t>(source - 1)] : 1.0f;
        zstate->report.source = static_cast<int16_t>(source);
    } else {
        print_item = true;
        const int n = source - PRINT_ITEM_SOURCE;
        // Items beyond the last scale entry share that entry, which keeps the index inside the
        // arrays.
        const size_t k = static_cast<size_t>(std::min(n, REPORT_SOURCES) - 1);
        zstate->report.xscale = run.items ? run.items->x[k] : 1.0f;
        zstate->report.yscale = run.items ? run.items->y[k] : 1.0f;
        if (run.doc && run.doc->kind == DOC_LAYOUT) {
            zdoc_tag* design = nullptr;
            int32_t id = 0;
            // On a layout page the number counts only print items that the layout uses. The item's
            // design document then becomes the one to evaluate in, with the layout as its context.
            if (report_print_item_find(run.doc, true, n, true, &design, &id)) {
                doc = design;
                zstate->report.item_id = id;
                zstate->printitem_index = n;
                zstate->layout_context_doc = run.doc;
            }
        } else {
            doc = run.doc;
            view = run.view;
            zstate->report.item_id = n;
            float count = 1.0f;
            // The negated comparison also catches a NaN, which "count < 1" would let through.
            if (!var_get_real(run.doc, "TYPES.NITEMS", &count) || !(count >= 1.0f))
                count = 1.0f;
            msgcode_clear();
            // Outside a layout the page's own document holds the items, and a number above its
            // item count has nothing to evaluate.
            if (n > static_cast<int>(count))
                doc = nullptr;
        }
    }
    if (!doc)
        return false;
    // A text with a source but no expression succeeds with an empty value, provided that its
    // document exists.
    if (expr.empty())
        return true;
    if (doc->kind < DOC_MANUFACTURING && !print_item && doc->head)
        zstate->layout_context_doc = run.doc;
    // Evaluated in the page's unit, the document's variables rescaled to it.
    const float own = doc->unit;
    const float page_unit = run.doc ? run.doc->unit : own;
    const bool rescale = std::fabs(own - page_unit) >= UNIT_DIFF;
    float factor = 1.0f;
    if (rescale) {
        // The direction depends on the document's own unit: above 1.005 the variables are rescaled
        // by 0.03937008, otherwise by 25.4.
        factor = own > 1.0f + UNIT_DIFF ? INCH_PER_MM : MM_PER_INCH;
        doc->unit = page_unit;
        var_units_rescale(doc, factor);
    }
    std::unique_ptr<char[]> result(new char[REPORT_TEXT_MAX + 2]);
    // The message code is tested here because the reverse rescaling and the clearing below could
    // change it.
    const bool ok = expr_eval_text_doc(doc, view, expr.c_str(), result.get()) == 1 && msgcode_ok();
    if (rescale) {
        // The unit and the variables belong to the open document, so both are put back before any
        // return, also when the evaluation failed.
        doc->unit = own;
        var_units_rescale(doc, factor == INCH_PER_MM ? MM_PER_INCH : INCH_PER_MM);
    }
    msgcode_clear();
    if (!ok)
        return false;
    *value = std::string(result.get(), strnlen(result.get(), REPORT_TEXT_MAX));
    return true;
}

// After each text the print item id is cleared; the print item index and
// the layout document go back to what they were before the page (0 when
// the page is drawn on its own) rather than to 0: a page drawn while a
// layout runs its command file would otherwise take the layout's context
// from the statements after it.
void context_reset(zpagerun& run)
{
    // Runs after each text and once more at the end of the page. The scales in zstate->report are
    // left alone, because legend_for still reads them for the text just evaluated.
    current_doc_set(run.doc);
    current_view_set(run.view);
    zstate->report.item_id = 0;
    zstate->printitem_index = run.saved_index;
    zstate->layout_context_doc = run.saved_layout;
}

// The page number of a "PROJBOM" text: the number after "TEMPOUTPUT:PAGE"
// in its section's path, else 1.
int16_t page_number(const std::string& path)
{
    // The path is compared in upper case and without a leading colon: ":TempOutput:Page12:BOM"
    // gives 12, while "TEMPOUTPUT:PAGEX" and a page number 0 or 40000 give 1.
    std::string p = upper(path);
    if (!p.empty() && p[0] == ':')
        p.erase(0, 1);
    if (p.rfind(PAGE_PREFIX, 0) != 0)
        return 1;
    const char* digits = p.c_str() + std::strlen(PAGE_PREFIX);
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return 1;
    const long n = std::strtol(digits, nullptr, 10);
    return n >= 1 && n <= 32767 ? static_cast<int16_t>(n) : 1;
}

void reference_add(zpagerun& run, const std::string& rel, int line)
{
    char number[32];
    std::snprintf(number, sizeof number, "%g", line / 100.0);
    const std::string text = "(" + rel + "," + number + ")";
    if (text.size() > REPORT_TEXT_MAX)
        return;
    zitem* ref = nullptr;
    item_new(&ref, TPLOTTEXT);
    textblk_new(text.data(), static_cast<int>(text.size()), &item_as_text(ref)->text);
    itemlist_append(&run.refs, ref);
}

// The legend that a value asks for, or false when it asks for none.
bool legend_for(zpagerun& run, const std::string& value, const zplottext* t, zlegendrep* rep)
{
    const char* v = value.c_str();
    char num[16];
    std::snprintf(num, sizeof num, "%d", t->seq);
    // The keywords are searched anywhere in the value and in exact case; the request starts at the
    // match, whatever precedes it. When several occur, the line legend wins over the hatch and the
    // hatch over the grid.
    const char* lt = std::strstr(v, "#LTLINE ");
    const char* ht = std::strstr(v, "#HTLINE ");
    const char* gd = std::strstr(v, "#GRDLINE");
    if (!lt && !ht && !gd) {
        // A rubber colour legend only where no line, hatch or grid legend is asked for.
        const char* r = std::strstr(v, "#RTLINE ");
        if (!r)
            return false;
        rep->items = report_rubber_legend(run.doc, r, t, &rep->sclass);
        rep->name = std::string("RTL") + num;
        rep->stroke = STROKE_RUBBER;
        return true;
    }
    const float xs = zstate->report.xscale;
    rep->sclass = 1000;
    // Grid legends share the "LTL" name with line legends; the text's number at the end tells them
    // apart within the section.
    rep->name = std::string(ht && !lt ? "HTL" : "LTL") + num;
    if (lt) {
        zitem* drawing = report_line_legend(run.doc, lt, xs, t);
        // A single item can take the text's place directly. A longer list needs a section around
        // it, and so does a null result, which legend_apply turns into an empty section.
        if (drawing && !drawing->link)
            rep->item = drawing;
        else
            rep->items = drawing;
    } else if (ht) {
        rep->nested = report_hatch_legend(run.doc, ht, xs, t);
    } else {
        rep->nested = report_grid_legend(run.doc, gd, xs, t);
    }
    return true;
}

// Exchanges the collected texts of one section for their legends, each at the line number of the
// text it replaces. The old leaves are all deleted first, then the drawings are inserted one by
// one.
void legend_apply(zpagerun& run, zitemtree* section, std::vector<zlegendrep>& reps)
{
    if (reps.empty())
        return;
    std::vector<zitemtree*> leaves;
    for (const zlegendrep& r : reps)
        leaves.push_back(r.leaf);
    section_leaves_delete(section, leaves);
    for (zlegendrep& r : reps) {
        if (r.item) {
            r.item->line = static_cast<int16_t>(r.line);
            itemtree_insert_item(run.doc, &r.item, section);
            continue;
        }
        zitemtree* node = r.items ? section_build_from_1(run.doc, r.items) : nullptr;
        // Reached for hatch and grid legends, whose drawing is the nested section, and for
        // requests that gave no drawing. The text is gone in both cases, and the new node takes
        // its line.
        if (!node)
            node = itemtree_node_new();
        char name[SECTION_NAME_LEN + 1];
        // Pads or cuts the name to exactly ten characters, so "LTL5" gets six trailing blanks.
        std::snprintf(name, sizeof name, "%-10.10s", r.name.c_str());
        section_name_insert(node, name, r.line, section);
        if (node->header) {
            node->header->sclass = static_cast<int16_t>(r.sclass);
            node->header->stroke = static_cast<int16_t>(r.stroke);
        }
        if (r.nested)
            section_name_insert(r.nested, name_of(r.nested).c_str(), 1, node);
        // The node's contents are complete only now, with the nested section inside, so the update
        // upwards comes last.
        itemtree_update_up(node);
    }
    msgcode_clear();
}

// Walks one section of the page; rel is its path relative to the page.
void page_walk(zpagerun& run, zitemtree* section, const std::string& rel)
{
    // The entries are listed once before the loop. Legends and refreshes of this section wait
    // until the loop is over, because deleting leaves earlier would leave stale pointers in the
    // list.
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    std::vector<zlegendrep> legends;
    std::vector<zitemtree*> changed;
    std::unique_ptr<char[]> buf(new char[REPORT_TEXT_MAX + 2]);
    for (zitemtree* e : entries) {
        if (e->header) {
            // Placed sections are not entered. For the others the path grows with the depth:
            // section "A" on the page gives "A", and "B" inside it "A:B".
            if (e->kind != TREE_PLACED)
                page_walk(run, e, rel.empty() ? name_of(e) : rel + ":" + name_of(e));
            continue;
        }
        if (!e->item || e->item->kind != TPLOTTEXT)
            continue;
        zplottext* t = item_as_text(e->item);
        const bool has_expr = t->text2 && textblk_length(t->text2) > 0;
        if (!has_expr && t->spare <= 0)
            continue;
        // The expression, refused (evaluated as failed) beyond the text bound.
        std::string expr;
        bool too_long = false;
        if (has_expr) {
            int16_t len = 0;
            textblk_get_max(t->text2, buf.get(), REPORT_TEXT_MAX + 1, &len);
            // The full length is tested because buf holds only the beginning of a longer
            // expression, and a cut expression could evaluate to something else.
            too_long = textblk_length(t->text2) > REPORT_TEXT_MAX;
            expr.assign(buf.get(), static_cast<size_t>(std::clamp<int>(len, 0, REPORT_TEXT_MAX)));
        }
        // Used for the keyword searches only; the evaluation gets the expression in its original
        // case.
        const std::string uexpr = upper(expr);
        // Only ever set here, never cleared, so one text using the scale is enough for the whole
        // page, even if its evaluation fails.
        if (uexpr.find("#FWSCALE") != std::string::npos || uexpr.find("#FWYSCALE") != std::string::npos)
            *run.uses_scale = 1;
        // Must be set before evaluate, so that it is in place while the expression runs.
        if (uexpr.find("PROJBOM") != std::string::npos)
            zstate->report.page = page_number(run.page_path + (rel.empty() ? "" : ":" + rel));
        std::string value;
        const bool ok = !too_long && evaluate(run, t, expr, &value);
        context_reset(run);
        zlegendrep rep{e, t->seq, nullptr, nullptr, nullptr, {}, 1000, 0};
        if (ok && legend_for(run, value, t, &rep)) {
            // A text that becomes a legend skips the rewriting, measuring and reference below,
            // since its leaf will be deleted.
            legends.push_back(std::move(rep));
            continue;
        }
        // A failed evaluation blanks the text, so no value from an earlier drawing stays visible.
        const std::string shown = ok ? value : std::string();
        textblk_set(&t->text, shown.data(), static_cast<int>(shown.size()));
        if (ok && !expr.empty())
            reference_add(run, rel, t->seq);
        // The box depends on the new characters, so it is measured after the text is set and
        // before the section is refreshed.
        plottext_measure(run.doc, t);
        changed.push_back(e);
    }
    // The refresh comes before legend_apply, while the listed leaves are all still in the section.
    if (!changed.empty())
        section_leaves_refresh(section, changed);
    legend_apply(run, section, legends);
}

}  // namespace

void report_scales_unit(zreportscales* scales)
{
    scales->x.fill(1.0f);
    scales->y.fill(1.0f);
}

// Finds the n-th print item, counted from 1 through all documents behind the layout. With two
// items in the first and three in the second, n = 4 gives the second document's item 2. With
// used_only, items that the layout does not reference are passed over without being counted. *doc
// and *id are reset first, so they hold null and 0 after a failure.
bool report_print_item_find(zdoc_tag* layout, bool counting, int n, bool used_only, zdoc_tag** doc, int32_t* id)
{
    *doc = nullptr;
    *id = 0;
    if (!layout || n < 1)
        return false;
    int counted = 0;
    for (zdoc_tag* d = layout->next; d; d = d->next) {
        if (d->kind == DESIGN_KIND_NO_ITEMS)
            continue;
        int items = 1;
        if (counting) {
            float v = 1.0f;
            // A missing count, or one outside 1 to 32767, is taken as a single item.
            if (var_get_real(d, "TYPES.NITEMS", &v) && v >= 1.0f && v <= 32767.0f)
                items = static_cast<int>(v);
            msgcode_clear();
        }
        for (int j = 1; j <= items; ++j) {
            int32_t this_id = j;
            if (counting) {
                char var[32];
                std::snprintf(var, sizeof var, "TYPES.I%d.ID", j);
                float v = 0.0f;
                // Without a usable variable the id stays the item's position. The bound keeps the
                // value inside 32 bits, where the conversion is defined.
                if (var_get_real(d, var, &v) && std::isfinite(v) && std::fabs(v) < 2e9f)
                    this_id = static_cast<int32_t>(v);
                msgcode_clear();
            }
            if (used_only) {
                char name[DOC_NAME_LEN + 1] = "";
                if (!doc_name_get(d, name) || l1_count_design_refs(layout, name, this_id) < 1) {
                    msgcode_clear();
                    continue;
                }
            }
            if (++counted == n) {
                *doc = d;
                *id = this_id;
                return true;
            }
        }
    }
    return false;
}

// Draws the values of one page, with the current document as the page's document. The calling
// order matters: the saved context is taken before the walk, and the cell fitting runs after it,
// when the neighbouring texts have their final content. A null page changes nothing.
void report_table_draw(zitemtree* page, const zreportdoc* docs, int doc_count, const zreportscales* sources,
                       const zreportscales* print_items, int* uses_scale)
{
    if (!page)
        return;
    report_tables_release();
    zpagerun run{};
    run.doc = current_doc_get();
    run.view = current_view_get();
    run.page = page;
    run.docs = docs;
    // Without a document array the count becomes 0, so evaluate never indexes the null pointer.
    run.doc_count = docs ? std::clamp(doc_count, 0, REPORT_SOURCES) : 0;
    run.sources = sources;
    run.items = print_items;
    int ignored = 0;
    // A caller that does not ask for the flag gets a local one, so the walk can write it without a
    // test.
    run.uses_scale = uses_scale ? uses_scale : &ignored;
    run.saved_layout = zstate->layout_context_doc;
    run.saved_index = zstate->printitem_index;
    zstate->report.item_id = 0;
    {
        zitemref ref{};
        itemref_init(run.doc, page, &ref);
        std::unique_ptr<char[]> path(new char[ITEMREF_PATH_MAX + 1]);
        int len = 0;
        itemref_path(&ref, path.get(), &len, ITEMREF_PATH_MAX);
        // The page's own path is kept because page_number needs the full path, while the walk
        // builds only paths relative to the page.
        run.page_path.assign(path.get(), static_cast<size_t>(std::clamp(len, 0, ITEMREF_PATH_MAX)));
        msgcode_clear();
    }
    page_walk(run, page, "");
    if (run.refs)
        report_cells_fit(run.doc, page, run.refs);
    itemlist_free(&run.refs);
    context_reset(run);
    // Neutral scales are put back here, since context_reset leaves them as the last text set them.
    zstate->report.xscale = 1.0f;
    zstate->report.yscale = 1.0f;
    zstate->report.source = 0;
    report_tables_release();
    msgcode_clear();
}
