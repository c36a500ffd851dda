#pragma once
// Base64 PNG text of the labeler view's icons.

namespace tessary {

extern const char* const kShowIcon;     // blue ring, open at its upper left, around a dot
extern const char* const kHideIcon;     // the same in grey with a light orange rim
extern const char* const kLinkIcon;     // two chain links in blue
extern const char* const kUnlinkIcon;   // the same in light grey

}  // namespace tessary
