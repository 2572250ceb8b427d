// Textbase fixtures: builds textbases for tests through the textbase server's own requests
// (handleRequest, no task needed), so that a test states its frames as records, mark lines,
// text lines and keys and gets back their addresses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/protocol.h"

namespace fixture {

// Initialises what the server needs (errors, strings, files, tasks, hash index, server).
void startServer();
// Back to the state before startServer; the directories tempDir made are removed.
void stopServer();
// Forgets the textbases open in this process and starts the server afresh (a forked child
// that works on a textbase of its own).
void restartServer();

// A fresh empty directory under the system's temporary directory, ending without "/"; it
// lasts until stopServer or removeTempDirs.
std::string tempDir();
// Removes every directory tempDir made, with what is in it (for tests without the server).
void removeTempDirs();

// A request record with the given fields, the rest zero.
store::Request request(uint8_t code, int slot, std::string text = {}, int32_t offset = 0,
                          int16_t qualifier = 0);

// Sends one request to the server code and returns the record as answered.
store::Request send(uint8_t code, int slot, std::string text = {}, int32_t offset = 0,
                       int16_t qualifier = 0);

// One frame to save.
struct FrameSpec {
  std::string record;               // the record line
  std::vector<std::string> marks;   // mark lines
  std::vector<std::string> text;    // text lines
  std::vector<std::string> keys;    // index keys added with the frame's address
  uint8_t buttonCount = 0;          // stored in the header
};

// A frame as read back through the server.
struct FrameRead {
  int result = 0;                   // first non-zero result of the reads (7 ends text: 0)
  int markLines = 0;
  int buttonCount = 0;
  int textLines = 0;
  std::string record;
  std::vector<std::string> marks;
  std::vector<std::string> text;
};

// createBase then openBase; the slot, or -1 (the failing result in *result when given).
int createTextbase(const std::string& path, int32_t expectedKeys = 100, int* result = nullptr);
// openBase; the slot or -1.
int openTextbase(const std::string& path, int* result = nullptr);
// closeBase; its result.
int closeTextbase(int slot);

// Saves frame at offset (0: as a new frame) with the frame manager's sequence:
// openFrame "W", writeRecordLine, writeMarkLine each, writeTextLine each, writeHeader,
// commitBase, then addKey for each key. The frame's address, or -1 when a request failed
// (the first failing result in *result when given). With carryOn the rest of the sequence is
// sent after a failure all the same, as a client that does not look at results would.
int32_t saveFrame(int slot, const FrameSpec& frame, int32_t offset = 0, int* result = nullptr,
                  bool carryOn = false);

// Reads the frame at offset: openFrame "R", getHeader, readRecordLine, readMarkLine
// markLines times, readTextLine until 7.
FrameRead readFrame(int slot, int32_t offset);

// The whole content of a file ("" when it cannot be read).
std::string fileBytes(const std::string& path);
// Writes bytes as the whole content of a file.
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace fixture
