// Records of the artwork places a host reads from a design: an artwork panel
// (class 908) and a dynamic-art placeholder (class 909). Texts are
// zero-terminated within their 256 characters.
#pragma once

namespace KVDLib {

constexpr int KVD_ART_TEXT_LEN = 256;

struct zartworkpanel {
    char text[KVD_ART_TEXT_LEN];    // first text of the line-200 sub-section
    char text2[KVD_ART_TEXT_LEN];   // the text after it, when there is one
    float angle;                    // first text's angle, degrees
    int number;                     // from the line-200 name after its first letter
    int noL;                        // 1 when the panel has no sub-section "L"
    float centreX, centreY;         // first text's position, or the middle of both
    int spare;                      // always 0
};

struct zdynartplaceholder {
    int number;                         // placeholder number
    char kindName[KVD_ART_TEXT_LEN];    // "UNKNOWN" when written empty
    int options[3];                     // frame, first-text and second-text numbers
    float centreX, centreY;
    float width, height;                // document units
    float angle;                        // degrees
    char contentName[KVD_ART_TEXT_LEN]; // the kind name when written empty
    char extraText[KVD_ART_TEXT_LEN];
    int spare;
};

}  // namespace KVDLib
