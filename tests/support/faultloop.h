// The one fault loop for operations that write. An operation is run again and again, the file
// layer failing its 1st call of a kind, then its 2nd, its 3rd, ..., until a run meets no fault
// at all; after every run the test's own check looks at what is left, and the files are
// judged by qlbase's checker, the code `qlbase check` runs. So every loop stops by the same
// rule and ends each run with the same integrity check.
//
// A run is: prepare (a fresh start, faults off), body (the operation, faults armed), check
// (faults off again: the old state or the new one, never a mixture). In the killed mode the
// body runs in a child process that the kill point ends at its nth file call, as a kill or a
// power cut would; prepare and check run in the test's own process.
//
// The programs that use this helper link the qlbase library (its checker).
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace faultloop {

// How the nth call goes wrong.
enum class Mode : uint8_t {
  failOnce,        // the nth call fails with the plan's error, the calls after it work
  cutShort,        // the nth read or write transfers half the bytes and reports no error
  failFromThenOn,  // the nth call and every later one of the kind fail
  killed,          // the process dies at its nth file call of any kind (op is not looked at)
};

// One kind of fault to walk through the calls.
struct Plan {
  platform::FaultOp op = platform::FaultOp::write;  // the kind of call that fails
  Mode mode = Mode::failOnce;
  int error = ENOSPC;  // errno of a failing call
};

// What one run was, handed to prepare, body and check.
struct Run {
  Plan plan;              // the plan being walked
  int nth = 0;            // the call that went wrong (1 = the first of its kind)
  bool injected = false;  // check: a fault was met (false on the last run of a plan)
};

// The steps of one run, and what the files must look like after it.
struct Loop {
  std::function<void(const Run&)> prepare;  // optional: sets up the state the body changes
  std::function<void(const Run&)> body;     // the operation under test
  std::function<void(const Run&)> check;    // optional: the test's own expectations
  // The textbase (path without extension) qlbase's checker must find sound after every run;
  // empty when the loop leaves no textbase (the check then does its own judging).
  std::string textbase;
  bool indexOnly = false;  // judge only the textbase's index, NAME.ndx (the index module's tests)
  int limit = 1000;        // a plan that still meets a fault after this many runs fails the test
};

// Walks every plan through the loop; returns, per plan, the number of runs that met a fault.
// Failures are reported through GoogleTest with the plan and the call in their trace.
std::vector<int> run(const std::vector<Plan>& plans, const Loop& loop);

// The problems qlbase's checker finds in the textbase at name (none: it is sound), judged as
// the next program to open it finds it (settleTextbase first). With indexOnly only NAME.ndx is
// read and judged. Needs the foundation, the hash index and the
// field template set up.
std::vector<std::string> problems(const std::string& name, bool indexOnly = false);

// The usual plans for a writing operation: a write failing once, cut short and failing from
// then on, and a sync failing once.
std::vector<Plan> writePlans();

// A readable name of the plan ("write fails once", "killed", ...).
std::string describe(const Plan& plan);

}  // namespace faultloop
