// Requests to the textbase server as the frame manager and the find evaluator send them.
//
// While the server runs as a task (more than one task exists), a request goes with
// tasks::reply to port 0 and the sender waits on its own mailbox until the same record comes
// back; before the tasks are started (tools, tests of single modules) the server's code is
// called directly. Either way exactly one request is in flight at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/address.h"
#include "store/protocol.h"
#include "tasks/tasks.h"
#include "textbase/bases.h"

namespace textbase {

// What the frame manager reads back from a request.
struct Reply {
  int result = 0;           // the server's result code
  int count = 0;            // result length, or findKeys' number of hits
  uint8_t slot = 0;         // openBase: the server slot
  bool readOnly = false;    // openBase: the frame file opened read-only
  store::FrameAddress address;     // the (new) frame address (openFrame for writing)
};

// Registers the reader's mailbox as port 5 and routes findKeys hits into the find list.
void initTransport();
void resetTransport();

// Sends the request for textbase h (its slot, its handle) with the address and text, and
// waits for the answer; text holds the result text afterwards (fatal 310 for a bad h).
[[nodiscard]] Reply sendRequest(TextbaseHandle h, uint8_t code, store::FrameAddress address, std::string& text);

// Sends readTextLines for the frame at address of textbase h: the next text lines are
// appended to lines as stored strings.
[[nodiscard]] Reply readTextLines(TextbaseHandle h, store::FrameAddress address, std::string& lines);

// Exchanges a filled request with the server: from the mailbox own (whose port is in the
// request's destination word before the exchange) when tasks run, else directly.
void exchangeRequest(store::Request& r, tasks::Mailbox& own);

// True while the server and the evaluator run as tasks.
bool serverTasksRunning();

// Sends the filled message (its own port, the reader's, in destination before the exchange)
// with tasks::reply and waits on the reader's mailbox; the message that came back, which is
// the one sent unless the protocol broke.
[[nodiscard]] tasks::Message* exchangeMessage(tasks::Message* sent);

}  // namespace textbase
