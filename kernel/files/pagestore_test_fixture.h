// Test fixture of the page-store tests: an interpreter state of their own, a
// scratch folder, standard input at its end (so that fault stops never wait),
// a document with an empty root section, and small item makers.

#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/runtime/block_file.h"
#include "kernel/files/pagestore.h"
#include "kernel/files/pagestore_ws.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/model/rule_type_class.h"

// The record definitions of our "RECDEFS": per type its length and fields
// (number, kind, length), laid out one after the other from offset 0.
struct RecField {
    // Within a type of the table below the numbers run without gaps; a block's header stores just
    // the first and the last of them.
    int16_t number;
    // In the table, kind 1 goes with two bytes and kind 2 with four, while kind 3 takes whatever
    // length is given, zero included.
    int16_t kind;
    // In bytes. A field of length 0 keeps its number but shares its offset with the field after
    // it.
    int16_t length;
};
struct RecType {
    // Counted from 1, because recdefs_bytes places the type's entry by type - 1.
    int16_t type;
    // Must hold at least one field, since the block header reads the front and the back; the order
    // fixes the offsets.
    std::vector<RecField> fields;
};

// Types 10 to 13 get the same field list, so recdefs_bytes stores one block for the four of them.
// Types 5 and 6 differ just in the length of field 7 and therefore get a block each.
inline std::vector<RecType> recdefs_table()
{
    std::vector<RecField> dims = {{3, 3, 28}, {4, 3, 4}};
    // Fields 5 to 15 take no bytes but keep the numbering unbroken from 3 to 17. Field 3 lies at
    // offset 0, field 4 at 28, fields 5 to 16 at 32 and field 17 at 42, so the record is 82 bytes
    // long.
    for (int16_t f = 5; f <= 15; ++f)
        dims.push_back({f, 3, 0});
    dims.push_back({16, 3, 10});
    dims.push_back({17, 3, 40});
    return {
        {1, {{1, 3, 12}}},
        {2, {{2, 3, 6}, {3, 3, 28}, {4, 3, 4}}},
        {3, {{1, 3, 28}}},
        {4, {{1, 3, 40}}},
        {5, {{6, 3, 18}, {7, 3, 0}, {8, 3, 24}, {9, 3, 10}, {10, 1, 2}, {11, 3, 0}, {12, 1, 2}}},
        {6, {{6, 3, 18}, {7, 3, 20}, {8, 3, 24}, {9, 3, 10}, {10, 1, 2}, {11, 3, 0}, {12, 1, 2}}},
        {7, {{20, 1, 2}, {21, 1, 2}}},
        {8, {{22, 3, 8}, {23, 3, 4}, {24, 1, 2}, {25, 1, 2}, {26, 1, 2}, {27, 2, 4}, {28, 1, 2}, {29, 1, 2}, {30, 1, 2}}},
        {9, {{15, 3, 24}}},
        {10, dims},
        {11, dims},
        {12, dims},
        {13, dims},
        {14, {{20, 1, 2}}},
        {15, {{40, 1, 2}, {41, 3, 32}}},
        {16, {{18, 3, 28}}},
        {17, {{19, 3, 22}}},
    };
}

// The bytes of a definitions file for the table: page 1 with the type count,
// the page count and the type entries; then the definition pages, blocks
// packed from position 3. Types with equal fields share one block.
inline std::vector<uint8_t> recdefs_bytes(const std::vector<RecType>& table)
{
    // Stores the high byte first at an index counted from 0: 258 becomes the bytes 1 and 2. Block
    // positions count from 1, hence the at - 1 in a call below.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, int v) {
        b[at] = static_cast<uint8_t>((v >> 8) & 0xFF);
        b[at + 1] = static_cast<uint8_t>(v & 0xFF);
    };
    std::vector<std::vector<uint8_t>> pages(1, std::vector<uint8_t>(PS_PAGE, 0));
    // Counted from 1, so the first two bytes of a page stay free for its kind word.
    int pos = 3;
    // Kept apart from pages, so the page numbers in the type entries count the definition pages
    // alone: 1 means the page right after this one in the file.
    std::vector<uint8_t> head(PS_PAGE, 0);
    // A block already written; fields points into the caller's table, so that later types can be
    // compared with it.
    struct Placed {
        const std::vector<RecField>* fields;
        int page;
        int pos;
    };
    std::vector<Placed> placed;
    for (size_t k = 0; k < table.size(); ++k) {
        const RecType& t = table[k];
        int length = 0;
        for (const RecField& f : t.fields)
            length = std::max(length, 0) + f.length;
        // Page 0 stands for no block found, as the numbers given out below start at 1.
        int page = 0, at = 0;
        for (const Placed& p : placed) {
            // The sizes are compared first because std::equal reads as many elements from the
            // second list as the first one has.
            if (p.fields->size() == t.fields.size() &&
                std::equal(p.fields->begin(), p.fields->end(), t.fields.begin(), [](const RecField& a, const RecField& b) {
                    return a.number == b.number && a.kind == b.kind && a.length == b.length;
                })) {
                page = p.page;
                at = p.pos;
            }
        }
        if (page == 0) {
            // Three header words and three words per field: type 1 needs 12 bytes, type 2 needs 24
            // and type 10 with its 15 fields needs 96.
            int size = 6 + 6 * static_cast<int>(t.fields.size());
            // A block is not split over two pages. Since pos counts from 1, the last byte is pos +
            // size - 1, and a block that ends exactly at PS_PAGE still fits.
            if (pos + size - 1 > PS_PAGE) {
                pages.emplace_back(PS_PAGE, 0);
                pos = 3;
            }
            page = static_cast<int>(pages.size());
            at = pos;
            std::vector<uint8_t>& b = pages.back();
            put16(b, 0, PSK_DEFINITIONS);
            // A shared block carries the number of the type that placed it first, so types 11 to
            // 13 refer to a block marked 10.
            put16(b, static_cast<size_t>(at - 1), t.type);
            put16(b, static_cast<size_t>(at + 1), t.fields.front().number);
            put16(b, static_cast<size_t>(at + 3), t.fields.back().number);
            int offset = 0;
            for (size_t i = 0; i < t.fields.size(); ++i) {
                // Index from 0 of the field's entry, just behind the six header bytes: a block at
                // position 3 has its header at 2 to 7 and its first entry at 8.
                size_t e = static_cast<size_t>(at + 5 + 6 * static_cast<int>(i));
                put16(b, e, offset);
                put16(b, e + 2, t.fields[i].kind);
                put16(b, e + 4, t.fields[i].length);
                offset += t.fields[i].length;
            }
            placed.push_back({&t.fields, page, at});
            // From position 3, the 12 bytes of type 1 put type 2 at 15, and its 24 bytes put type
            // 3 at 39.
            pos += size;
        }
        // Six bytes per type behind the two count words, found by type number and not by table
        // row: type 1 at 4, type 17 at 100.
        size_t e = static_cast<size_t>(4 + 6 * (t.type - 1));
        put16(head, e, length);
        put16(head, e + 2, page);
        put16(head, e + 4, at);
    }
    // The highest type number, not the number of rows; a number left out of the table would count
    // too, with an entry of zeros.
    int types = 0;
    for (const RecType& t : table)
        types = std::max<int>(types, t.type);
    put16(head, 0, types);
    put16(head, 2, static_cast<int>(pages.size()));
    std::vector<uint8_t> out = head;
    for (const auto& p : pages)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Swaps the global state and display format for fresh records during one test and puts the old
// ones back afterwards. Documents made by new_doc belong to the fixture.
class PageStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, since the redirection lasts for the whole process; after a failed attempt the
        // next test tries again.
        static bool stdin_closed = false;
        if (!stdin_closed) {
            stdin_closed = std::freopen("/dev/null", "r", stdin) != nullptr;
        }
        saved_ = zstate;
        saved_fmt_ = zdispfmt;
        state_.reset(new zstate_rec{});
        fmt_.reset(new zdispfmt_rec{});
        zstate = state_.get();
        zdispfmt = fmt_.get();
        zdispfmt->inch_format = 'F';
        zdispfmt->inch_decimals = 3;
        zdispfmt->metric_format = 'D';
        zdispfmt->metric_decimals = 2;
        // The message code and the levels live in the state record, so these calls must follow the
        // switch of the pointers.
        msgcode_clear();
        level_zero_init(&zstate->levels[0]);
        xform_identity_init();
        rule_type_class_init();
        filter_global_reset();
        // mkdtemp overwrites the six X in place, which needs a writable array and not a literal.
        char tmpl[] = "/tmp/kvd_pagestoreXXXXXX";
        const char* d = mkdtemp(tmpl);
        // A failure leaves SetUp at once and skips the test body, but TearDown still runs, then
        // with no documents to free.
        ASSERT_NE(d, nullptr);
        dir_ = d;
        doc_ = new_doc("MAIN.KVD");
        oldws_fallback_set(nullptr);
        unsetenv("RECDEFS");
    }
    void TearDown() override
    {
        // The store is closed and its levels are released while the test's own state is still
        // installed; the saved pointers go back last.
        oldws_close();
        oldws_levels_release();
        pagestore_init();
        oldws_fallback_set(nullptr);
        unsetenv("RECDEFS");
        // Cleared before the documents go, so that the current document does not point at freed
        // memory.
        current_doc_set(nullptr);
        for (zdoc_tag* d : docs_)
            free_doc(d);
        std::string cmd = "rm -rf '" + dir_ + "'";
        // Reported without leaving the function, because the saved pointers must be restored in
        // either case.
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        zstate = saved_;
        zdispfmt = saved_fmt_;
    }

    static std::string code() { return std::string(zstate->msgcode.data(), 6); }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    zdoc_tag* new_doc(const char* name)
    {
        zdoc_tag* d = new zdoc_tag{};
        doc_init(d);
        // The name holds the full path because oldws_save writes its result to doc->name, which
        // thus lands in the scratch folder.
        std::snprintf(d->name, DOC_NAME_LEN, "%s/%s", dir_.c_str(), name);
        d->open = 1;
        d->in_use = 1;
        d->use_count = 1;
        d->root = section_node_new("");
        itemref_init(d, d->root, &d->pos);
        docs_.push_back(d);
        return d;
    }
    // A test that calls this on a document from new_doc must also take it off docs_, or TearDown
    // would free it a second time.
    static void free_doc(zdoc_tag* d)
    {
        itemtree_free(&d->root);
        doc_release_contents(d);
        delete d;
    }

    // A file that cannot be opened gives an empty vector, just as an empty file does.
    static std::vector<uint8_t> read_bytes(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void write_bytes(const std::string& p, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The negative radius marks a straight line; line_write tests it to choose between a line and
    // an arc record. The length follows from the ends: (0,0) to (3,4) gives 5.
    static zitem* line_item(int line, float x1, float y1, float x2, float y2)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        zlineitem* l = item_as_line(it);
        l->line = static_cast<int16_t>(line);
        l->type = 1;
        l->pointage = 2;
        l->seg.radius = -1;
        l->seg.start = {x1, y1};
        l->seg.end = {x2, y2};
        l->seg.length = std::hypot(x2 - x1, y2 - y1);
        return it;
    }
    zitemtree* add(zitem* item, zitemtree* section = nullptr)
    {
        return itemtree_insert_item(doc_, &item, section != nullptr ? section : doc_->root);
    }
    // The returned node can be passed as the parent of further items. At most ten characters are
    // copied, without a terminator; behind a shorter name the field stays as item_new_section left
    // it.
    zitemtree* add_section(const char* name, int line, zitemtree* parent = nullptr)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        std::memcpy(s->name, name, std::min<size_t>(std::strlen(name), 10));
        return add(it, parent);
    }

    std::string dir_;
    zdoc_tag* doc_ = nullptr;
    std::vector<zdoc_tag*> docs_;

private:
    std::unique_ptr<zstate_rec> state_;
    std::unique_ptr<zdispfmt_rec> fmt_;
    zstate_rec* saved_ = nullptr;
    zdispfmt_rec* saved_fmt_ = nullptr;
};

// A stream in memory that records where every page was written.
struct MemStream {
    // zblockio holds plain function pointers, so the stream's data is static and shared by the
    // process. Without a reset a test sees what an earlier one left.
    static std::vector<uint8_t>& bytes()
    {
        static std::vector<uint8_t> b;
        return b;
    }
    static int64_t& at()
    {
        static int64_t a = 0;
        return a;
    }
    static std::vector<int>& writes()
    {
        static std::vector<int> w;
        return w;
    }
    static int& reads()
    {
        static int r = 0;
        return r;
    }
    static void reset(std::vector<uint8_t> content = {})
    {
        bytes() = std::move(content);
        at() = 0;
        writes().clear();
        reads() = 0;
    }
    static int32_t read(int32_t, int32_t, void* buffer, int32_t count)
    {
        ++reads();
        // Clipped to what is left: with 1000 bytes, position 900 and a count of 512 the result is
        // 100. After a seek past the end avail is negative and the result is 0.
        int64_t avail = static_cast<int64_t>(bytes().size()) - at();
        int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(avail, count)));
        if (n > 0)
            std::memcpy(buffer, bytes().data() + at(), static_cast<size_t>(n));
        at() += n;
        return n;
    }
    static int32_t write(int32_t, int32_t, const void* buffer, int32_t count)
    {
        // Writing past the end grows the stream, and a gap left by a seek is filled with zeros.
        if (bytes().size() < static_cast<size_t>(at() + count))
            bytes().resize(static_cast<size_t>(at() + count));
        std::memcpy(bytes().data() + at(), buffer, static_cast<size_t>(count));
        // Taken before the position moves on: a write at 2 * PS_PAGE is noted as page 3. A write
        // longer than a page is noted once, under its first page.
        writes().push_back(static_cast<int>(at() / PS_PAGE) + 1);
        at() += count;
        return count;
    }
    static int32_t seek(int32_t, int32_t, int32_t offset, int32_t)
    {
        // The offset counts from the start, whatever the last argument says.
        at() = offset;
        return 0;
    }
    static const zblockio* io()
    {
        // Passing this table to oldws_save keeps the result in memory, as a non-null io skips the
        // temporary file and the rename.
        static const zblockio s{&read, &write, &seek};
        return &s;
    }
};

#include "kernel/runtime/console.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/scan.h"
#include "kernel/core/bridge_pattern.h"
#include "platform/tessoranio/tessoranio.h"

// The console bound to a file for the test's lifetime.
class ConsoleFile {
public:
    // Works on zstate, so the object belongs inside a test body and has to be gone before TearDown
    // puts the old state back.
    explicit ConsoleFile(const std::string& p) : path_(p)
    {
        newiostat(&ch_);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(p.c_str(), 1, ch_, status);
        openio(0, 1, 1, 0, ch_, status);
        zstate->console.channel = ch_;
        zstate->console.active = 1;
    }
    ~ConsoleFile() { close(); }
    std::string text()
    {
        // Closed first so that the file is complete when it is read; console output after this
        // call no longer reaches it.
        close();
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    void close()
    {
        // Lets the destructor run after text() has already closed the channel.
        if (ch_ == nullptr)
            return;
        zstate->console.len = 0;
        zstate->console.channel = nullptr;
        zstate->console.active = 0;
        char status[6];
        closeio(ch_, status);
        deliostat(&ch_);
    }
    std::string path_;
    iostat* ch_ = nullptr;
};

// One line per item of a scan of the document's root, with the values a
// page store keeps (rounded), for comparing designs.
inline std::vector<std::string> describe(zdoc_tag* doc)
{
    std::vector<std::string> out;
    // Values nearer to zero than 0.0005 print as 0.000, which keeps -0.0003 from coming out as
    // -0.000 and spoiling a comparison.
    auto f = [](float v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.3f", std::fabs(v) < 5e-4f ? 0.0f : v);
        return std::string(b);
    };
    auto pt = [&](const zcoord_tag& p) { return "(" + f(p.x) + "," + f(p.y) + ")"; };
    zscandata* scan = nullptr;
    ztransform_tag id{0, 0, 1, 0, 0, 1};
    scan_start_section(doc, doc->root, nullptr, 0.005, id, &scan);
    while (scan != nullptr) {
        zitem* it = nullptr;
        if (scan_next(&scan, &it) == nullptr || it == nullptr)
            break;
        std::string s = std::to_string(it->kind) + " " + std::to_string(it->line) + " " + std::to_string(it->type) +
                        " " + std::to_string(it->pointage) + " ";
        switch (it->kind) {
        case TNULL:
            s = "end";
            break;
        case TSECTION: {
            const zsectitem* x = item_as_section(it);
            s += std::string(x->name, 10) + (x->include ? std::string(" include ") + x->path : "");
            // An included file is described by its name and path; its contents are skipped.
            if (x->include)
                scan_skip_section(scan);
            break;
        }
        case TLINE: {
            const zlineitem* l = item_as_line(it);
            s += pt(l->seg.start) + pt(l->seg.end) + " r" + f(l->seg.radius) + " c" + pt(l->seg.centre) + " s" +
                 f(l->seg.sweep) + " len" + f(l->seg.length);
            zbridgework w;
            std::memset(&w, 0, sizeof w);
            bridge_pattern_of_item(it, &w);
            s += " bridges " + std::to_string(w.kind) + "/" + std::to_string(w.count) + "/" + f(w.width);
            // Single positions are listed for kind 3 alone; other kinds show kind, count and
            // width.
            if (w.kind == 3)
                for (int i = 0; i < w.count; ++i)
                    s += " @" + f(w.pos[i]);
            break;
        }
        case TPLOTTEXT: {
            const zplottext* t = item_as_text(it);
            char buf[PS_TEXT_MAX];
            int32_t n = 0;
            textblk_get_len(t->text, buf, &n);
            s += f(t->size) + " " + f(t->angle) + " " + f(t->slant) + pt(t->pos) + f(t->width) + " " + f(t->height) +
                 " [" + std::string(buf, static_cast<size_t>(n)) + "]";
            break;
        }
        case TARROW: {
            const zarrowitem* a = item_as_arrow(it);
            s += pt(a->start) + pt(a->end) + f(a->head_size);
            break;
        }
        case TCONLINE: {
            const zconline* c = item_as_conline(it);
            s += pt(c->point) + pt(c->vector);
            break;
        }
        case TMASK: {
            const zmaskitem* m = item_as_mask(it);
            s += pt(m->origin) + pt(m->direction) + f(m->length1) + " " + f(m->length2);
            break;
        }
        default:
            if (item_is_dimension(it)) {
                const zdimitem* d = item_as_dim(it);
                s += f(d->value) + " fmt" + std::to_string(d->numfmt) + " " + f(d->place.size) + pt(d->place.pos) +
                     pt(d->p1) + pt(d->p2) + pt(d->p3) + pt(d->p4) + f(d->length1) + " " + f(d->length2) + " [" +
                     std::string(d->text, static_cast<size_t>(d->text_len)) + "] k" + std::to_string(d->dim_kind);
            } else {
                s += "other";
            }
        }
        out.push_back(s);
        // Section and null items are released by the caller of the scan, as in items_write; other
        // items are not released here.
        if (it->kind == TNULL || it->kind == TSECTION)
            item_free(&it);
    }
    // Still set when the loop was left through the break.
    if (scan != nullptr)
        scan_end(&scan);
    return out;
}
