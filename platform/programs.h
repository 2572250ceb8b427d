// Running another program of the system to its end, as the reader runs qlbase to make a
// search index: directly from an argument vector of our own (never through a shell), with
// nothing to read, its output thrown away (it would land on the reader's screen) and what it
// says on standard error kept for the message that tells why it failed.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The directory of the running program's own file, without a trailing "/"; empty when the
// system cannot say.
std::string programDirectory();

// Runs the program at path with the arguments args (args[0] is what the program is told its
// name is), standard input from /dev/null, standard output to /dev/null and standard error
// into said (at most its first 4 KiB), and waits for it. Its exit status, or -1 when it could
// not be started or was ended by a signal (said then tells which).
int runProgram(const std::string& path, const std::vector<std::string>& args, std::string& said);

}  // namespace platform
