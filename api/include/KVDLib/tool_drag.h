// CToolDragData: the kernel side of a host's pointer-driven drawing tools.
// The host gives it the view geometry and the pointer; the tool snaps the
// pointer to the design (naming the point by a reference expression), keeps up
// to five numeric prompts in step with it, returns preview geometry, and at
// the end builds one command of the design language that it runs on the
// document as one undo step. The host owns the object; it never owns the
// document it is given. Snap settings of the view: kvdlib_snap.h.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_geom.h"
#include "KVDLib/kvdlib_items.h"
#include "KVDLib/kvdlib_snap.h"
#include "KVDLib/kvdlib_types.h"

struct zsnapresult;   // the snap engine's result (kernel)

// How a prompt's value is rounded and shown.
enum zPromptUnitsType : int32_t {
    PROMPT_UNITS_NUMBER = 0,     // step 1, no decimals
    PROMPT_UNITS_ANGLE = 1,      // degrees, step 5, 2 decimals
    PROMPT_UNITS_DISTANCE = 2,   // step 1 (1.5875 in inch documents), 2 decimals (3 in inch)
};

// What a prompt holds, with its command keyword.
enum zPromptType : int32_t {
    PROMPT_LENGTH = 0,   // "LEN"
    PROMPT_ANGLE = 1,    // "AT"
    PROMPT_X = 2,        // "BYX", "TOX" with an expression
    PROMPT_Y = 3,        // "BYY", "TOY" with an expression
    PROMPT_RADIUS = 4,   // "RAD"
    PROMPT_OFFSET = 5,   // "RAD"
    PROMPT_COUNT = 6,    // "RAD"
};

// The command a tool builds.
enum zToolType : int32_t {
    TOOL_NONE = 0,
    TOOL_CONSTRUCT = 3,     // construction line from a picked item
    TOOL_DIVIDE = 4,
    TOOL_MOVE = 5,
    TOOL_LINE = 6,
    TOOL_CIRCLE = 7,
    TOOL_RECTANGLE = 8,
    TOOL_TRIM = 9,          // trim or delete
    TOOL_INTERSECT = 10,
    TOOL_INTERSECT2 = 11,
    TOOL_BLEND = 12,
};

// Room of the prompt texts: the host writes at most 131 characters into a
// value text and 199 into an expression text; the tool reads no further.
constexpr int DRAG_VALUE_TEXT = 132;
constexpr int DRAG_EXPR_TEXT = 200;
// Host buffers of getPromptText, getPromptText2 and getNextItemRef receive at
// most 4,095 characters and a terminator; getSnapPoints at most 22 points.
constexpr int DRAG_HOST_TEXT = 4096;
constexpr int DRAG_SNAP_POINTS = 22;

// One prompt.
struct zDragPromptData {
    zPromptUnitsType units;
    zPromptType type;
    int32_t word3;          // cleared after each command
    int32_t locked;         // the value was set (click or Enter) and constrains the drag
    int32_t current;        // the prompt the host edits
    int32_t sign;           // the value shown is the magnitude; the sign is negative
    int32_t octant;         // angle prompt: 45-degree sector of the direction (0..7)
    int32_t snapped;        // the value was rounded to its step; cleared when the current prompt changes
    float value;            // millimetres, degrees or a count
    char text[DRAG_VALUE_TEXT];
    char expr[DRAG_EXPR_TEXT];   // a reference expression; when set it stands in for the value
};

namespace KVDLib {

class CCadDoc;

class KVDLIB_API CToolDragData {
public:
    CToolDragData();
    // Copies own their preview list, picked items and snap result.
    CToolDragData(const CToolDragData&);
    CToolDragData& operator=(const CToolDragData&);
    ~CToolDragData();

    // Takes the document and view of doc and sets the default blend radius.
    void SetCadDoc(CCadDoc* doc);
    // The view: width x height pixels showing the box; a width or a box of
    // no width is refused and the view kept.
    void setViewPosition(int width, int height, float xmin, float ymin, float xmax, float ymax);
    void setSnapToler(int pixels);

    void initToolPrompts(zToolType tool, bool newTool);
    // Appends a prompt (at most five; more are ignored).
    void addPrompt(zPromptType type);
    // Makes prompt index current (an index out of range changes nothing).
    void setCurrentPrompt(int index);

    // The preview items for the pointer at pixel (x, y), owned by the tool
    // until the next move, or null.
    zitem* onMouseMove(int x, int y);
    void onClick(int x, int y);
    void onEnter();
    void onSet();

    void getPromptText(zDragPromptData* prompt, char* out);
    void getPromptText2(zDragPromptData* prompt, char* out);
    void textVal(float value, zPromptUnitsType units, char* out);
    float snapValue(zPromptUnitsType units, float value);
    bool snapDistValue(float* value);
    // 1: ends (and mid point) of the hit line or arc; 2: points of the
    // acquired arcs (switches acquisition on); 3: the snap point. out holds
    // DRAG_SNAP_POINTS points; returns how many were written.
    int getSnapPoints(int kind, zcoord_tag* out);
    void getNextItemRef(int overlay, int lowerHalf, char* out);
    int getGrain();
    int exeCommand(const char* command);
    // Runs the command as one undo step: 1 when it ran, else 0.
    int logCommand(const char* command);

    zdoc_tag* m_pDoc;
    zview_tag* m_pView;
    zsnapresult* m_pSnap;         // owned
    int32_t m_lastLocked;
    CCadDoc* m_pCadDoc;
    int32_t m_width, m_height;
    int32_t m_snapPixels;
    int32_t m_x, m_y;
    float m_snapTol;
    float m_scale;
    ztransform_tag m_xform;
    zsize_tag m_extent;
    zDragPromptData m_prompts[5];
    zDragPromptData* m_pAngle;
    zDragPromptData* m_pLength;
    zDragPromptData* m_pX;
    zDragPromptData* m_pY;
    zDragPromptData* m_pRadius;
    zDragPromptData* m_pOffset;
    zDragPromptData* m_pCount;
    int32_t m_count, m_current;
    zToolType m_tool;
    uint8_t m_done, m_snapLine;
    int32_t m_pickMode, m_clicks, m_firstState;
    zitem* m_preview;             // owned
    zcoord_tag m_cur;
    char m_ref1[400], m_ref2[400];
    zitem* m_item1;               // owned copies
    zitem* m_item2;
    zcoord_tag m_pick1, m_pick2, m_pickSnap;
    float m_blendRadius;

protected:
    void setSnapToler2();
    void checkSnapPoint();
    bool selectLinePoint(int x, int y);
    void makeGeometry();
    bool isXYPrompts();
    bool isLenXPrompts(zDragPromptData** other);

private:
    void copyFrom(const CToolDragData& other);
    void release();
    zcoord_tag toModel(int x, int y) const;
    float unitFactor() const;
    zDragPromptData* lockedOther();
    void afterCommand();
};

}  // namespace KVDLib
