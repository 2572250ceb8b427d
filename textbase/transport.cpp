// Requests to the textbase server. Owns the reader's mailbox (port 5).
#include "textbase/transport.h"

#include "base/errors.h"
#include "store/server.h"
#include "textbase/history.h"

namespace textbase {
namespace {

struct State {
  tasks::Mailbox box;       // the reader's answer port
  bool registered = false;  // box is registered as port 5
};

State state;

void hitToFindList(const store::FindHit& hit) {
  FindEntry e;
  e.textbase = hit.textbase;
  e.address = store::FrameAddress{hit.offset, hit.qualifier};
  addFindEntry(e);
}

}  // namespace

void initTransport() {
  // The reset comes first because it replaces the whole state, box included; done after
  // registration it would wipe the mailbox and the flag.
  resetTransport();
  tasks::registerPort(tasks::readerPort, state.box);
  state.registered = true;
  store::setFindHook(hitToFindList);
}

void resetTransport() {
  // The hook is cleared only if initTransport set it, so the reset inside the first initTransport
  // leaves the server's hook alone.
  if (state.registered) store::setFindHook(nullptr);
  state = State{};
}

bool serverTasksRunning() { return tasks::taskTotal() > 1; }

void exchangeRequest(store::Request& r, tasks::Mailbox& own) {
  if (!serverTasksRunning()) {
    store::handleRequest(r);
    return;
  }
  // The request usually lives on the caller's stack, so this must not return before the server has
  // handed it back. The pointer comparison relies on one request being in flight; another message
  // here is fatal.
  tasks::Message* sent = &r.head;
  tasks::reply(sent);
  tasks::Message* back = tasks::receive(own);
  if (back != sent) base::fail(311, "No texbase message");
}

tasks::Message* exchangeMessage(tasks::Message* sent) {
  tasks::reply(sent);
  return tasks::receive(state.box);
}

namespace {

Reply exchange(TextbaseHandle h, uint8_t code, store::FrameAddress address, std::string& text,
               std::string* lines) {
  const TextbaseRecord& tb = textbaseRecord(h);
  store::Request r;
  r.lines = lines;
  // Filled as if the server had sent it to the reader: tasks::reply then carries it to the server.
  r.head.destination = tasks::readerPort;
  r.head.source = tasks::serverPort;
  r.textbase = h;
  r.code = code;
  r.slot = tb.slot;
  r.offset = address.offset;
  r.qualifier = address.qualifier;
  // Text beyond 255 characters is dropped without an error.
  r.text = text.substr(0, 255);
  exchangeRequest(r, state.box);
  // Overwritten even when the result is an error, so callers that need their request text must
  // keep a copy.
  text = r.text;
  Reply reply;
  reply.result = r.result;
  reply.count = r.count;
  reply.slot = r.slot;
  reply.readOnly = r.readOnly != 0;
  reply.address = store::FrameAddress{r.offset, r.qualifier};
  return reply;
}

}  // namespace

Reply sendRequest(TextbaseHandle h, uint8_t code, store::FrameAddress address, std::string& text) {
  return exchange(h, code, address, text, nullptr);
}

Reply readTextLines(TextbaseHandle h, store::FrameAddress address, std::string& lines) {
  std::string text;
  return exchange(h, store::req::readTextLines, address, text, &lines);
}

}  // namespace textbase
