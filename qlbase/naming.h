// Button names for a built textbase. The reader follows a button by the key "T" + the
// frame's Button Name + the button's id byte, and goes home by the Button Name less its last
// character, so the builder names frames along the tree that the buttons make:
//   - the first frame (the start frame) is named by the single byte 0;
//   - the target of a button is named by its parent's Button Name followed by the button's id;
//   - a frame that no button leads to gets the name 0x80 + three letters when it has buttons
//     of its own: its home name, the name less its last character, is then three characters
//     starting with 0x80, which the reader takes for the start frame;
//   - a frame that no button leads to and that has no buttons gets no Button Name, and the
//     Home Name of a single byte 0 (the start frame), unless the source sets one.
// A frame may be the target of one button only, the start frame of none, and the buttons
// may not form a cycle; names are at most 39 bytes long (the "T" key keeps 40). Frame names
// are told apart as the index tells their "F" keys apart, so that two frames it would take
// for one are refused here, with both places named, rather than half-way through a build.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qlbase/source.h"

namespace qlbase {

// What the builder needs to know of one frame beyond its source.
struct FrameNaming {
  std::string buttonName;          // the Button Name to store
  std::string homeName;            // the Home Name to store (may be empty)
  std::vector<int> buttonIds;      // id of each button mark of the frame, in mark order
  std::vector<int> buttonTargets;  // index of the frame each of those buttons leads to
  int buttonCount = 0;             // the header's buttonCount: the highest id given out
};

// Longest Button Name a T key can hold.
inline constexpr std::size_t maxButtonName = 39;

// The F key a frame name has in the index: blanks removed, case ignored, delimiters
// stripped from its end. Two frames whose names give one key cannot both be found.
std::string frameNameKey(std::string_view name);

// Names every frame of frames (source order; the first is the start frame). Fields set in
// the source (#SET Button Name, #SET Home Name) are kept where they do not contradict the
// tree. Returns false and appends to errors when the buttons cannot be named.
bool nameFrames(const std::vector<SourceFrame>& frames, std::vector<FrameNaming>& naming,
                std::vector<Diagnostic>& errors);

// The value a #SET of the given field name sets in frame f, or nullptr. Field names are
// compared without regard to case.
const SourceField* sourceField(const SourceFrame& f, const std::string& name);

}  // namespace qlbase
