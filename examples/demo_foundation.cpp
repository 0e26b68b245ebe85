// A small program that exercises the foundation of the kernel until the
// console host can run command files: it draws a carton outline, places
// and mirrors it, measures and hit-tests it, and writes and reads a file
// through the I/O library.

#include <cstdio>
#include <cstring>

#include "kernel/contour/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/model/item.h"
#include "kernel/ruletypes/bridge_pattern.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

void show_box(const char* what, const zsize_tag& b)
{
    std::printf("%-28s x %8.3f .. %8.3f   y %8.3f .. %8.3f\n", what, b.xmin, b.xmax, b.ymin, b.ymax);
}

// The outline of a simple tray: a rectangle with a half-round thumb notch
// in its top edge, as line and arc items, with two bridges on the bottom rule.
zitem* tray_outline()
{
    zitem* head = nullptr;
    zcoord_tag p[] = {{0, 0}, {120, 0}, {120, 80}, {75, 80}, {45, 80}, {0, 80}};
    itemlist_add_line(&head, 1, &p[0], &p[1]);
    itemlist_add_line(&head, 1, &p[1], &p[2]);
    itemlist_add_line(&head, 1, &p[2], &p[3]);
    zitem* notch = item_new_arc_radius(75, 80, 45, 80, -15);
    notch->type = 1;
    itemlist_append(&head, notch);
    itemlist_add_line(&head, 1, &p[4], &p[5]);
    itemlist_add_line(&head, 1, &p[5], &p[0]);
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    w.kind = 1;
    w.count = 2;
    w.width = 3.0f;
    bridge_pattern_intern(&w, head);
    return head;
}

}  // namespace

int main()
{
    xform_identity_init();
    bridge_pattern_hash_init();

    zitem* tray = tray_outline();
    zsize_tag box;
    itemlist_extent(tray, &box);
    std::printf("Tray outline: %d items, area %.2f mm2\n", itemlist_count(tray),
                path_signed_area(tray));
    show_box("extent", box);

    ztransform_tag rot, move, place;
    xform_rotation_d(30.0 * geom_pi_d / 180.0, &rot);
    move = xform_identity;
    move.tx = 200.0f;
    move.ty = 50.0f;
    xform_compose(rot, move, &place);
    zitem* placed = itemlist_copy(tray);
    itemlist_transform(&place, placed);
    itemlist_extent(placed, &box);
    show_box("rotated 30 and moved", box);

    ztransform_tag mirror;
    xform_mirror_x(&mirror);
    zitem* mirrored = itemlist_copy(tray);
    itemlist_transform(&mirror, mirrored);
    zbridgework w;
    bridge_pattern_of_item(mirrored, &w);
    std::printf("Mirrored: area %.2f (runs the other way), bottom rule keeps %d bridges\n",
                path_signed_area(mirrored), w.count);

    zsize_tag window{55, 65, 60, 70};
    int hits = 0;
    for (const zitem* it = tray; it != nullptr; it = it->link)
        hits += item_in_box(it, &window) ? 1 : 0;
    std::printf("Items touching the window over the notch: %d\n", hits);

    // A listing written and read back through the I/O library.
    char path[io_path_max];
    std::snprintf(path, sizeof path, "/tmp/kvd_demo_%d.txt", pasgetpid());
    iostat* out = nullptr;
    newiostat(&out);
    char status[7] = "      ";
    setiodevice(path, 1, out, status);
    openio(0, 1, 1, 0, out, status);
    int line = 100;
    for (zitem* it = placed; it != nullptr && status[0] == ' '; it = it->link, line += 100) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        char text[160];
        int n = std::snprintf(text, sizeof text, "%5d %s %9.3f %9.3f -> %9.3f %9.3f  length %8.3f", line,
                              s.radius < 0 ? "LINE" : "ARC ", s.start.x, s.start.y, s.end.x,
                              s.end.y, s.length);
        iowriteln(out, text, n);
    }
    closeio(out, status);
    openio(1, 0, 0, 0, out, status);
    std::printf("Listing of the placed outline (%s):\n", path);
    char buf[io_line_max];
    int16_t len = 0;
    while (!ioeof(out)) {
        ioreadln(out, buf, &len);
        std::printf("  %.*s\n", len, buf);
    }
    closeio(out, status);
    deliostat(&out);
    pasunlink(path);

    // The message file is found through its logical name.
    iostat* msg = nullptr;
    newiostat(&msg);
    std::memcpy(status, "      ", 6);
    setiodevice("ERRORFILE", 1, msg, status);
    openio(1, 0, 0, 0, msg, status);
    if (status[0] == ' ') {
        while (!ioeof(msg)) {
            ioreadln(msg, buf, &len);
            if (len >= 6 && std::strncmp(buf, "UFANEX", 6) == 0)
                std::printf("Message file: %.*s\n", len, buf);
        }
    }
    closeio(msg, status);
    deliostat(&msg);

    itemlist_free(&tray);
    itemlist_free(&placed);
    itemlist_free(&mirrored);
    return 0;
}
