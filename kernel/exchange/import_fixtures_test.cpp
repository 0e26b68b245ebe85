// The DXF reader's ezdxf drawings (kernel/readers/testdata) imported whole:
// restored into an import chain, tuned with a tuning that takes every
// attribute, and finished as a design with its lines in the main design.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/model/command_doc_fixture.h"

#ifndef KVD_SOURCE_DIR
// Fallback when the build defines no path: the oracle script is then looked up relative to the
// working directory.
#define KVD_SOURCE_DIR "."
#endif

namespace {

// Runs a Python script that prints the paths of its drawings, then takes each path through
// restore, tuning and finish in a fresh document. A drawing passes when no error code is left, the
// chain has shrunk to one document and its tree holds at least one line.
class ImportFixtures : public CommandDocTest {};

// Recurses through both children of inner nodes. A leaf holding anything but a TLINE counts 0 and
// is not entered, so lines nested inside another item do not count.
int lines_below(const zitemtree* n)
{
    if (n == nullptr)
        return 0;
    if (n->kind == TREE_LEAF)
        return n->item != nullptr && n->item->kind == TLINE ? 1 : 0;
    return lines_below(n->left) + lines_below(n->right);
}

TEST_F(ImportFixtures, TheReadersDrawingsOpenAsDesigns)
{
    if (std::system("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-ezdxf is missing";
    std::string cmd = "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/readers/testdata/dxf_read_oracle.py '" + path("") + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> files;
    char buf[1 << 16];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::string l = buf;
        // Other output of the script is ignored.
        if (l.compare(0, 5, "FILE ") == 0) {
            l = l.substr(5);
            while (!l.empty() && (l.back() == '\n' || l.back() == ' '))
                l.pop_back();
            files.push_back(l);
        }
    }
    // The exit status arrives only here, so a script that fails halfway fails the test instead of
    // shortening the file list.
    ASSERT_EQ(pclose(p), 0);
    ASSERT_FALSE(files.empty());
    std::string tun = path("ALL.TUN");
    FILE* t = std::fopen(tun.c_str(), "w");
    ASSERT_NE(t, nullptr);
    std::fputs("0 0 0 2\n* * *\n0 * *\n", t);
    std::fclose(t);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        zdoc_tag* d = new_doc("X");
        // The restore call takes no path argument, so the drawing's path goes into the document's
        // name first, cut to fit DOC_NAME_LEN.
        std::snprintf(d->name, DOC_NAME_LEN, "%s", f.c_str());
        current_doc_set(d);
        import_restore_cad(d, 4, nullptr, "", 0);
        ASSERT_TRUE(msgcode_ok()) << code();
        zimporttune* tune = tuning_new();
        ASSERT_EQ(tuning_file_read(tun.c_str(), "DXF", 3, tune), 0);
        EXPECT_EQ(import_complete(d, 4, tune, 1.0f), 0);
        tuning_free(&tune);
        EXPECT_TRUE(msgcode_ok()) << code();
        EXPECT_EQ(d->next, nullptr);
        EXPECT_GT(lines_below(d->root), 0);
        current_doc_set(doc_);
    }
}

}  // namespace
