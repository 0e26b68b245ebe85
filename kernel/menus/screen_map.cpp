// MAP: screen-map files read line by line through a bounded buffer into
// pooled 64-byte line records; a map replaces the slot's old one only when
// the whole file was read and checked.

#include "kernel/menus/screen_map.h"

#include <algorithm>
#include <cstring>

#include "kernel/menus/menu_state.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Released map lines, linked through `link`; never returned to the heap.
zmapline* mapline_free_list = nullptr;

zmapline* mapline_new()
{
    zmapline* l = mapline_free_list;
    if (l != nullptr)
        mapline_free_list = l->link;
    else
        l = new zmapline();
    l->link = nullptr;
    l->text.fill(' ');
    return l;
}

void maplines_free(zmapline** head)
{
    while (zmapline* l = *head) {
        *head = l->link;
        l->link = mapline_free_list;
        mapline_free_list = l;
    }
}

bool status_blank(const char* status)
{
    for (int i = 0; i < MSGCODE_LEN; i++)
        if (status[i] != ' ' && status[i] != '\0')
            return false;
    return true;
}

// The width walk of a map line: every character up to the first blank moves
// the column by its code minus 31.
bool map_line_fits(const std::array<char, SCREEN_MAP_LINE_LEN>& text)
{
    int pos = 1;
    while (pos <= SCREEN_MAP_LINE_LEN) {
        unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(pos - 1)]);
        if (c == ' ')
            break;
        if (c < '!')
            return false;
        pos += c - 31;
    }
    return pos <= SCREEN_MAP_LINE_LEN + 1;
}

}  // namespace

int map_slot_of(int number)
{
    int digit = number % 10;
    int k = digit <= 2 ? digit : 3;
    return number < 10 ? 2 * k + 1 : 2 * k;
}

void map_file_read(const char* name, int slot)
{
    if (slot < 0 || slot >= SCREEN_MAP_SLOTS)
        return;
    char status[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
    iostat* in = nullptr;
    newiostat(&in);
    setiodevice(name, 1, in, status);
    if (status_blank(status))
        openio(1, 0, 0, 0, in, status);
    if (!status_blank(status)) {
        deliostat(&in);
        msgcode_set(status);
        return;
    }
    zmapline* head = nullptr;
    zmapline* tail = nullptr;
    static char buffer[io_line_max];
    bool continued = false;  // the last read stopped inside a long line
    while (msgcode_ok() && !ioeof(in)) {
        int16_t len = 0;
        ioreadln(in, buffer, &len, io_line_max);
        int st = iostatus_(in);
        if (st != 0 && st != 3) {
            msgcode_set(iostatcode(in));
            break;
        }
        bool starts_line = !continued;
        continued = st == 3;
        if (!starts_line)
            continue;
        zmapline* l = mapline_new();
        int keep = std::clamp<int>(len, 0, SCREEN_MAP_LINE_LEN);
        std::memcpy(l->text.data(), buffer, static_cast<size_t>(keep));
        (tail != nullptr ? tail->link : head) = l;
        tail = l;
        if (!map_line_fits(l->text))
            msgcode_set("UIFMAP");
    }
    closeio(in, status);
    deliostat(&in);
    if (msgcode_ok() && !status_blank(status))
        msgcode_set(status);
    zmenustate* m = menustate;
    if (!msgcode_ok() || m == nullptr) {
        maplines_free(&head);
        return;
    }
    maplines_free(&m->maps[static_cast<size_t>(slot)]);
    m->maps[static_cast<size_t>(slot)] = head;
}

void map_cmd()
{
    if (opt_value_count(OPTARG_POSITIONAL) < 1 || opt_text_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    int n = static_cast<int>(optval(opt_first_value(OPTARG_POSITIONAL)));
    char name[OPT_PATH_LEN] = {};
    opt_get_name(OPTARG_POSITIONAL, name);
    if (!msgcode_ok())
        return;
    if (n < 0) {
        msgcode_set("UIDVAL");
        return;
    }
    map_file_read(name, map_slot_of(n));
}

void maps_free_all()
{
    if (menustate == nullptr)
        return;
    for (zmapline*& head : menustate->maps)
        maplines_free(&head);
}
