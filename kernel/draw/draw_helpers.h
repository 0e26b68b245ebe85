// Small drawing services that drawing commands and the change recording call:
// the centre cross of a hole, the box of the document that the current view
// shows, kept with the view's filter, and the start mark of a scan stage.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

// Appends two straight lines to *list: (x - r, y)-(x + r, y), then
// (x, y - r)-(x, y + r). Their attributes come from the document's defaults
// and the command's SUBTYPE and POIntage; the type code is always `type`, the
// flag byte 0, no bridges. Sets no message code.
void cross_mark_append(float x, float y, float r, int16_t type, zitem** list);

// The part of the document the current view's window shows, in document
// coordinates. The first call for a view whose filter holds no window
// criterion stores the box there (key 28, at the head of the window list) and
// later calls return that box unchanged until the filter's lists are released.
// Needs a current view. Returns box.
zsize_tag* view_extent_cache(zsize_tag* box);

