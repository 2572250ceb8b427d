// Replacing a textbase's two files as one, and the tool lock that keeps tools apart.
//
// A tool (qlbase build and compact) writes the new textbase beside the old one, as NAME~.qtb
// and NAME~.ndx, and switches it in with replaceTextbase. Two renames cannot happen as one,
// so the switch is decided first, by the switch journal NAME.qsw: while it does not stand,
// NAME is the old pair and the new files are leftovers that the next tool removes; once it
// stands, NAME is the new pair, and whoever opens NAME next finishes the renames with
// settleTextbase before opening the files. A program that calls settleTextbase before it opens
// NAME.qtb and NAME.ndx therefore finds the old pair or the new one, never a mixture, whenever
// the tool was stopped, and after a power cut too: every file is synced before the step that
// relies on it, and the directory after every step that changes its entries.
//
// The journal is text: a first line "QUILLON SWITCH", then "ndx INODE SIZE" and "qtb INODE
// SIZE" of the new files. Settling renames a file still under its temporary name, leaves one
// already under its name, and reports anything else as damage (switchDamaged), so that it
// never renames a file the journal does not name.
//
// The tool lock is a write lock on NAME.lck, a file that exists only while a tool holds it
// (removed by unlockTextbase; one left by a killed tool is harmless and taken over). It is taken
// before any temporary file is made. Locks belong to the process: this module holds at most
// one, and settleTextbase knows when the caller holds it already. Nothing here writes the
// .qtb or .ndx bytes themselves.
#pragma once

#include <cstdint>
#include <string>

namespace store {

// The journal does not match the files it names: a switch that cannot be finished.
inline constexpr int16_t switchDamaged = 13;

// Sets the module's state: no lock held.
void initReplace();
// Releases a lock still held and returns to the state of initReplace (tests).
void resetReplace();

// The path (without extension) under which a tool writes the new files of the textbase name.
std::string temporaryName(const std::string& name);
// The switch journal of the textbase name.
std::string journalName(const std::string& name);

// Takes the tool lock of the textbase name (a path without extension). Without wait, 33 at
// once when another program holds it; with wait, it waits for that program. 0 or the file code
// (5 or 19 when the lock file cannot be made there). A second lock while one is held is 87.
[[nodiscard]] int16_t lockTextbase(const std::string& name, bool wait);
// Releases the tool lock (nothing when none is held).
void unlockTextbase();
// True while this program holds the tool lock of name.
bool holdsTextbase(const std::string& name);

// What every program does before it opens NAME.qtb and NAME.ndx: when a switch journal
// stands, takes the tool lock (waiting for the tool that is switching, unless this program
// holds it already), finishes the switch and removes the journal. 0 when NAME can be opened
// (also when no journal stands: one look at the directory), else the code of the step that
// failed or switchDamaged; NAME's files are then left as they are.
[[nodiscard]] int16_t settleTextbase(const std::string& name);

// For a tool holding the lock, before it writes: removes the temporary files and the unfinished
// journal that a stopped tool may have left (call settleTextbase first).
void removeLeftovers(const std::string& name);

// Switches in the new pair written at temporaryName(name) (both files complete and closed):
// syncs both, writes the journal and syncs it and the directory, renames the index and then
// the frame file over NAME's, syncs the directory and removes the journal. The tool lock must be
// held. 0 on success. Otherwise the code of the failing step; decided tells whether the switch
// had been decided by then: if not, NAME is the old pair and the temporary files are the
// caller's to remove; if so, NAME is the new pair and the next settleTextbase finishes it.
[[nodiscard]] int16_t replaceTextbase(const std::string& name, bool& decided);

}  // namespace store
