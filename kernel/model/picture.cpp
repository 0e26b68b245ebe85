// Shared picture records: use counting and the process-wide shared list.

#include "kernel/model/picture.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "kernel/core/parser_numbers.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/image_record.h"
#include "kernel/core/zstate.h"

namespace {

// Head of the list, linked through next. New and newly registered records go to the front, so the
// order runs from the latest to the earliest.
zpicture* picture_list = nullptr;

void list_remove(zpicture* p)
{
    // Walking the links instead of the records lets the head and a middle record be unlinked by
    // the same assignment. A record that is not in the list changes nothing.
    for (zpicture** at = &picture_list; *at; at = &(*at)->next) {
        if (*at == p) {
            *at = p->next;
            return;
        }
    }
}

bool list_holds(const zpicture* p)
{
    for (const zpicture* q = picture_list; q; q = q->next)
        if (q == p)
            return true;
    return false;
}

std::string item_name(const zimageitem* item)
{
    int n = textblk_length(item->text);
    std::string name(static_cast<size_t>(n), ' ');
    int32_t got = 0;
    if (n > 0)
        textblk_get_len(item->text, &name[0], &got);
    name.resize(static_cast<size_t>(got > 0 ? got : 0));
    return name;
}

// Candidate marks of the search for an equal record.
enum : uint8_t { MARK_NONE = 0, MARK_ROWS = 1, MARK_DATA = 2 };

// Size, depth and name must match first. When both sides hold data of the same kind, the data size
// alone decides and the rows are not considered; otherwise both must be loaded to be compared by
// rows.
uint8_t candidate_mark(const zimage* mine, const std::string& name, const zpicture* p)
{
    const zimage* other = p->raster;
    if (other == nullptr || other->height != mine->height || other->width != mine->width ||
        other->bits != mine->bits || p->name != name)
        return MARK_NONE;
    const bool mine_data = mine->data_kind > IMGDATA_NONE && mine->data != nullptr;
    const bool other_data = other->data_kind > IMGDATA_NONE && other->data != nullptr;
    if (mine_data && other_data && mine->data_kind == other->data_kind)
        return mine->data_size == other->data_size ? MARK_DATA : MARK_NONE;
    return mine->data_loaded && other->data_loaded ? MARK_ROWS : MARK_NONE;
}

// A record's rows agree with the item's; a record without rows always agrees.
bool rows_agree(const zimage* mine, const zimage* other)
{
    if (other->rows == nullptr || mine->rows == nullptr)
        return true;
    return std::memcmp(mine->rows, other->rows,
                       static_cast<size_t>(mine->stride) * static_cast<size_t>(mine->height)) == 0;
}

size_t bytes_hash(const zimage* image)
{
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(image->data), static_cast<size_t>(image->data_size)));
}

size_t record_hash(zpicture* p)
{
    const zimage* r = p->raster;
    // The hash is reused while data pointer and size stay the same, so bytes changed in place keep
    // the old hash. That can only miss a match, because equal_record also compares the bytes.
    if (p->hashed_data != r->data || p->hashed_size != r->data_size) {
        p->data_hash = bytes_hash(r);
        p->hashed_data = r->data;
        p->hashed_size = r->data_size;
    }
    return p->data_hash;
}

// The last equal record of the list; the item's own hash goes to *hash
// (and *hashed is set) when its bytes had to be hashed.
zpicture* equal_record(const zpicture* own, const zimage* mine, const std::string& name, size_t* hash,
                       bool* hashed)
{
    *hashed = false;
    const bool by_data = mine->data_kind > IMGDATA_NONE && mine->data != nullptr;
    // With neither data nor loaded rows there is nothing to compare, so the item keeps its own
    // record.
    if (!by_data && !mine->data_loaded)
        return nullptr;
    zpicture* match = nullptr;
    for (zpicture* p = picture_list; p; p = p->next) {
        // picture_register clears the fresh flag, so a record that has not been registered is not
        // offered for sharing.
        if (p == own || p->fresh)
            continue;
        const uint8_t mark = candidate_mark(mine, name, p);
        if (by_data) {
            if (mark != MARK_DATA)
                continue;
            // The item's bytes are hashed at the first candidate of equal size, and not at all
            // when there is none.
            if (!*hashed) {
                *hash = bytes_hash(mine);
                *hashed = true;
            }
            // The hash rules out most candidates cheaply; the byte comparison settles collisions.
            // The loop runs on, so a later match replaces this one.
            if (record_hash(p) == *hash &&
                std::memcmp(mine->data, p->raster->data, static_cast<size_t>(mine->data_size)) == 0)
                match = p;
        } else if (mark == MARK_ROWS && rows_agree(mine, p->raster)) {
            match = p;
        }
    }
    return match;
}

void list_to_head(zpicture* p)
{
    // Unlinking comes first: with A, B, C in the list, moving C without it would leave B pointing
    // to C and C to A, a loop.
    list_remove(p);
    p->next = picture_list;
    picture_list = p;
}

}  // namespace

// Only a call with share set and a use count of 0 looks for an equal record. On a match the item's
// own record is freed, so callers must go on with the returned pointer.
zpicture* picture_register(bool share, int32_t use_count, zitem* item)
{
    if (item == nullptr || item->kind != TIMAGE)
        return nullptr;
    zimageitem* im = item_as_image(item);
    zpicture* own = im->picture;
    if (own == nullptr || own->raster == nullptr)
        return own;
    const std::string name = item_name(im);
    own->fresh = 0;
    if (share && use_count == 0) {
        size_t hash = 0;
        bool hashed = false;
        if (zpicture* match = equal_record(own, own->raster, name, &hash, &hashed)) {
            // The count holds the users beyond the first: two items sharing a record registered
            // with 0 give 1. The first picture_item_release takes it to 0, the second may free the
            // record.
            match->use_count++;
            im->picture = match;
            picture_free(own);
            return match;
        }
        // The hash worked out for the search is stored, so later searches need not hash these
        // bytes again.
        if (hashed) {
            own->hashed_data = own->raster->data;
            own->hashed_size = own->raster->data_size;
            own->data_hash = hash;
        }
    }
    own->name = name;
    own->use_count = use_count;
    list_to_head(own);
    return own;
}

void picture_item_release(zitem* item)
{
    if (item == nullptr || item->kind != TIMAGE)
        return;
    zimageitem* im = item_as_image(item);
    zpicture* p = im->picture;
    if (p == nullptr)
        return;
    if (p->use_count > 0) {
        p->use_count--;
        return;
    }
    // In these cases the unused record survives and the item keeps pointing to it.
    const bool moving = zstate != nullptr && (zstate->command == cmdno::C_TRANSFORM || zstate->command == cmdno::C_GROUP);
    if (moving || p->locked || p->keep || !list_holds(p) ||
        (p->raster != nullptr && image_rows_in_texture(p->raster->rows)))
        return;
    picture_free(p);
    im->picture = nullptr;
}

void picture_copy_shared(const zitem* from, zitem* to)
{
    if (from == nullptr || to == nullptr || from->kind != TIMAGE || to->kind != TIMAGE)
        return;
    zpicture* p = item_as_image(from)->picture;
    zimageitem* target = item_as_image(to);
    if (p == nullptr || target->picture == p)
        return;
    p->use_count++;
    // The release finds the old record through the target item, so it must run before the pointer
    // is overwritten.
    picture_item_release(to);
    target->picture = p;
}

zpicture* picture_new()
{
    zpicture* p = new zpicture{};
    p->next = picture_list;
    picture_list = p;
    return p;
}

void picture_use(zimageitem* item)
{
    if (item && item->picture) item->picture->use_count++;
}

void picture_release(zimageitem* item)
{
    if (!item || !item->picture) return;
    zpicture* p = item->picture;
    // Here the count drops before the test, so a count of 1 leads on to freeing, whereas
    // picture_item_release would leave the record with 0.
    p->use_count--;
    if (p->use_count > 0 || p->locked || p->keep) return;
    if (p->raster && image_rows_in_texture(p->raster->rows)) return;
    list_remove(p);
    image_free(&p->raster);
    delete p;
    item->picture = nullptr;
}

int picture_list_count()
{
    int n = 0;
    for (zpicture* p = picture_list; p; p = p->next) n++;
    return n;
}

zpicture* picture_list_first()
{
    return picture_list;
}

// Frees without looking at use count, locked or keep; the caller must have checked these and must
// redirect or clear item pointers to the record.
void picture_free(zpicture* record)
{
    if (!record) return;
    list_remove(record);
    image_free(&record->raster);
    delete record;
}
