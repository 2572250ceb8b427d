// A test base for the frame manager: every module from the foundation to the frame manager
// started from the start-up table over a fresh directory, and a builder that writes frames through
// the server's own requests (the way the compiler's output looks to the reader).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/files.h"
#include "module_setup.h"
#include "store/modules.h"
#include "store/server.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/frames.h"

inline constexpr base::ModuleSet frameManagerModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modStrings | base::modLists | base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
};

class FrameTest : public ModuleTest {
 protected:
  explicit FrameTest(std::span<const base::ModuleSet> modules = frameManagerModules) : ModuleTest(modules) {}
  void SetUp() override {
    ModuleTest::SetUp();
    char pattern[] = "/tmp/qlframesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    while (textbase::topTextbase() != 0) textbase::closeTextbase();
    ModuleTest::TearDown();
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Creates NAME.qtb and NAME.ndx (sized for expectedKeys) in the test directory and opens
  // it in a server slot of its own for building; returns the path without extension.
  std::string createBase(const std::string& name, int32_t expectedKeys = 100) {
    std::string path = dir + "/" + name;
    store::Request r;
    r.code = store::req::createBase;
    r.text = path;
    r.offset = expectedKeys;
    store::handleRequest(r);
    EXPECT_EQ(r.result, 0);
    r = store::Request{};
    r.code = store::req::openBase;
    r.text = path;
    store::handleRequest(r);
    EXPECT_EQ(r.result, 0);
    buildSlot = r.slot;
    return path;
  }

  store::Request request(uint8_t code, int32_t offset, const std::string& text,
                            int16_t qualifier = 0) {
    store::Request r;
    r.code = code;
    r.slot = buildSlot;
    r.offset = offset;
    r.qualifier = qualifier;
    r.text = text;
    store::handleRequest(r);
    return r;
  }

  // Appends a frame with its record, mark lines and text lines; returns its offset.
  int32_t addFrame(const std::string& record, const std::vector<std::string>& marks,
                   const std::vector<std::string>& text, int buttons = 0) {
    store::Request r = request(store::req::openFrame, 0, "W");
    EXPECT_EQ(r.result, 0);
    int32_t at = r.offset;
    request(store::req::writeRecordLine, at, record);
    for (const std::string& m : marks) request(store::req::writeMarkLine, at, m);
    for (const std::string& t : text) request(store::req::writeTextLine, at, t);
    std::string body(16, '\0');
    body[4] = static_cast<char>(marks.size());
    body[5] = static_cast<char>(buttons);
    body[14] = static_cast<char>(text.size() & 0xFF);
    body[15] = static_cast<char>(text.size() >> 8);
    EXPECT_EQ(request(store::req::writeHeader, at, body).result, 0);
    return at;
  }

  // Indexes the frame at offset under key (kind letter included).
  void addKey(const std::string& key, int32_t offset, int16_t qualifier = 0) {
    EXPECT_EQ(request(store::req::addKey, offset, key, qualifier).result, 0) << key;
  }

  void closeBuild() { request(store::req::closeBase, 0, ""); }

  static std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A find-list entry for a frame of the active textbase.
  static textbase::FindEntry entryAt(int32_t offset, int16_t qualifier = 0) {
    textbase::FindEntry e;
    e.textbase = textbase::activeTextbase();
    e.address = store::FrameAddress{offset, qualifier};
    return e;
  }

  std::string dir;
  uint8_t buildSlot = 0;
};

// The report of a fatal error goes to standard output; death tests read standard error.
inline void reportToStderr() { dup2(2, 1); }
