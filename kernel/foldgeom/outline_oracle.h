// Test helpers shared by the fold-geometry tests: the shapely oracle scripts
// of testdata/ run on a batch of requests, the repair oracle among them
// (valid, counter-clockwise, area against a clean shape), and the text of a
// chain's corners it reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/segment.h"

// Answers of a shapely oracle script of testdata/ (the requests written to
// a temporary file and piped in), one line a request.
inline std::vector<std::string> shapely_oracle(const char* script, const std::vector<std::string>& requests)
{
    char path[] = "/tmp/kvd_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& r : requests) text += r + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string cmd = std::string("/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/foldgeom/testdata/") + script +
                            " < " + path + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        char buf[1024];
        while (std::fgets(buf, sizeof buf, p)) lines.push_back(buf);
        EXPECT_EQ(pclose(p), 0) << (lines.empty() ? std::string() : lines.back());
    }
    unlink(path);
    return lines;
}

// Answers of testdata/repair_oracle.py, one line a request.
inline std::vector<std::string> repair_oracle(const std::vector<std::string>& requests)
{
    return shapely_oracle("repair_oracle.py", requests);
}

// The corners of a chain (its item starts, arcs flattened) as oracle text.
inline std::string corners_text(const zitem* chain)
{
    zitem* lines = itemlist_copy(chain);
    itemlist_arcs_to_lines(&lines, 0.0f);
    std::string s;
    char buf[64];
    for (const zitem* it = lines; it; it = it->link) {
        const zcoord_tag p = item_start_point_val(it);
        std::snprintf(buf, sizeof buf, "%.6f %.6f ", p.x, p.y);
        s += buf;
    }
    itemlist_free(&lines);
    return s;
}

inline bool chain_closed(const zitem* chain)
{
    if (!chain) return false;
    const zitem* last = chain;
    for (; last->link; last = last->link) {
        const zcoord_tag e = item_end_point_val(last), s = item_start_point_val(last->link);
        if (std::hypot(e.x - s.x, e.y - s.y) > 0.005f) return false;
    }
    const zcoord_tag e = item_end_point_val(last), s = item_start_point_val(chain);
    return std::hypot(e.x - s.x, e.y - s.y) <= 0.005f;
}
