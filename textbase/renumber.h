// The index values of a frame's renumbered marks, kept in step with the save that writes the
// marks: before the marks are written the values of every mark that changes number are held,
// once the header is written they are settled (keys.h). The save is the only caller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "textbase/frames.h"

namespace textbase {

// The marks a save of f renumbers, numbered as the index names them: as the frame was read
// or last saved; or, when the save writes f's marks over another reader's (theirs: the mark
// lines the file holds now, whose numbers the index follows), as that reader numbered them,
// each one that is one of f's stored marks going where that mark is now and the others going.
std::vector<store::MarkRun> savedRenumbering(const FrameHandle& f, const std::vector<std::string>* theirs);

// Holds the values of the marks in runs; 0, or the server's result (part of them may be held
// then: release them).
int holdRenumbered(const FrameHandle& f, const std::vector<store::MarkRun>& runs);

// Gives the held values their old numbers back: the file still holds the old header. 0 or the
// server's result.
int releaseRenumbered(const FrameHandle& f, std::vector<store::MarkRun> runs);

// Gives the held values their marks' new numbers and drops those of marks that went: the new
// header is written and committed. 0 or the server's result.
int settleRenumbered(const FrameHandle& f, const std::vector<store::MarkRun>& runs);

// Whether the frame's header in the file is still before (after a header write that failed:
// if so it was never written or was put back, and the old numbers hold; if not, the new header
// stands but was not committed, and either frame may be the one a reader finds).
bool headerStands(const FrameHandle& f, const store::FrameHeader& before);

}  // namespace textbase
