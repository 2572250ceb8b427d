// Renumbered marks in the index: the frame manager's side of the hold and settle requests.
// The runs of a renumbering travel in requests of up to markRunsPerRequest runs each; only
// the first hold request marks what an unsettled renumbering left behind.
#include "textbase/renumber.h"

#include <algorithm>

#include "store/keys.h"
#include "textbase/transport.h"

namespace textbase {
namespace {

int sendRuns(const FrameHandle& f, uint8_t code, const std::vector<store::MarkRun>& runs) {
  for (std::size_t i = 0; i < runs.size(); i += store::markRunsPerRequest) {
    std::string text = store::encodeMarkRuns(runs, i, store::markRunsPerRequest);
    store::FrameAddress address{f.address.offset, static_cast<int16_t>(code == store::req::holdMarks && i == 0 ? 1 : 0)};
    if (int result = sendRequest(f.textbase, code, address, text).result; result != 0) return result;
  }
  return 0;
}

}  // namespace

std::vector<store::MarkRun> savedRenumbering(const FrameHandle& f, const std::vector<std::string>* theirs) {
  return theirs != nullptr ? renumberingFrom(f.marks, *theirs) : renumbering(f.marks);
}

int holdRenumbered(const FrameHandle& f, const std::vector<store::MarkRun>& runs) {
  return sendRuns(f, store::req::holdMarks, runs);
}

int releaseRenumbered(const FrameHandle& f, std::vector<store::MarkRun> runs) {
  for (store::MarkRun& r : runs) r.to = r.first;
  return sendRuns(f, store::req::settleMarks, runs);
}

int settleRenumbered(const FrameHandle& f, const std::vector<store::MarkRun>& runs) {
  return sendRuns(f, store::req::settleMarks, runs);
}

bool headerStands(const FrameHandle& f, const store::FrameHeader& before) {
  std::string text = "R";
  if (sendRequest(f.textbase, store::req::openFrame, f.address, text).result != 0) return false;
  text.clear();
  if (sendRequest(f.textbase, store::req::getHeader, f.address, text).result != 0 || text.size() != store::headerBodyBytes) {
    return false;
  }
  return store::decodeHeader(text) == before;
}

}  // namespace textbase
