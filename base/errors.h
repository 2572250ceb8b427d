// Errors and heap: the one way the programs die and the one way they take long-lived memory.
//
// A fatal error is raised by putting the message into the error message and calling
// raiseError with the code; the exit chain then runs every module's exit work (newest
// first, so that the terminal is restored before anything is printed) and last prints the
// report "\nQuillon Error: MESSAGE\n" to standard output. The process exit status is the
// code's low 8 bits (315 gives 59).
//
// The guarded heap accounts for the bytes it hands out against a budget, so that "the
// largest free block" is budget minus bytes in use and exhaustion is a clear fatal error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Default heap budget of the guarded allocator: 64 MiB, enough for every list slot filled
// with long lines, small enough that a runaway allocation stops with error 121.
inline constexpr std::size_t defaultHeapBudget = 64u * 1024u * 1024u;

// Clears the message and code, resets the heap accounting and installs the report as the
// last link of the exit chain. Called first among the system's modules.
void initErrors();

// Returns to the state before initErrors (tests only): clears the exit chain too.
void resetErrors();

// The error message: a short string, cut to 255 characters.
void setErrorMessage(std::string_view text);
const std::string& errorMessage();

// The error code: 0 until a fatal error has been raised.
int16_t errorCode();

// Stops the program: stores the code, runs the exit chain (which prints the report) and
// exits with the code's low 8 bits. The caller has set the error message.
[[noreturn]] void raiseError(int code);

// setErrorMessage(text) then raiseError(code).
[[noreturn]] void fail(int code, std::string_view text);

// Ends the program normally with the given status after running the exit chain.
[[noreturn]] void exitProgram(int status);

// Adds fn to the front of the exit chain: it runs before every handler added earlier and
// before the report. Handlers run once, whether the program ends normally or by a fatal
// error; at most 16 handlers.
using ExitHandler = void (*)();
void addExitHandler(ExitHandler fn);

// Guarded heap.
void setHeapBudget(std::size_t bytes);   // the budget; bytes in use are kept
std::size_t heapInUse();                 // bytes handed out, guard bytes included
std::size_t largestFreeBlock();          // budget minus bytes in use (0 when over budget)

// Stops with 121 "Not enough heap space" unless the largest free block is larger than n.
void checkHeap(std::size_t n);

// A block of n bytes followed by the guard byte 0xAA; checkHeap(n + 1) first.
void* allocate(std::size_t n);

// Checks the guard (0xAA, else 122 "Heap corrupted"), sets it to 0xBB and frees the n + 1
// bytes. A block released twice is caught by its guard.
void release(void* p, std::size_t n);

// A number as text: right-aligned decimal for width > 0, "TRUE"/"FALSE" (odd/even) for width
// 0, exactly -width upper-case hexadecimal digits for width < 0.
std::string valueText(int32_t value, int32_t width);

}  // namespace base
