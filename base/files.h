// File utilities: every file and directory service the programs use, on the platform file
// layer. Path splitting and joining, the current directory, a unique-name generator,
// existence tests, deletion with a backup step, directory listings in the entry form the
// file dialog shows, text files, and handle I/O in the record forms the textbase and index
// files are made of.
//
// No operation here stops the program: each sets the file status (0 success, otherwise a
// DOS error code: 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 33 lock violation, or our own: 2 also for an empty name, 7 end
// of file, 20 disk full, 21 opened read-only, 22 text too long), which the caller reads
// with fileStatus() afterwards.
//
// Paths are POSIX paths. The directory separator is "/"; a "\" typed in the DOS manner is
// taken as "/". There are no drive letters: the system sees one logical drive whose drive
// text is empty everywhere (driveOf, currentDrive and the drive part of splitPath are
// always ""), driveInfo reports one drive, number 1, and ":" is an ordinary character of
// a name. The parts of a path are cut at 255 characters, not at DOS's 64, since POSIX
// paths are routinely longer.
//
// Names are found whatever their case, as DOS found them: the exact name first, then a
// name that matches without regard to case, component by component. A new file takes the
// name as given, or the real name of an existing file that matches it without regard to
// case.
//
// lockRegion and unlockRegion take real POSIX advisory record locks (fcntl), where the DOS
// original locked nothing, so that two processes never interleave the saves of one
// textbase. These are process locks: closing any handle of the file in the same process
// drops every lock the process holds on it, and a process never conflicts with itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace base {

// The module's own file statuses (the others are DOS's error codes, platform/files.h).
inline constexpr int16_t endOfFile = 7;
inline constexpr int16_t openedReadOnly = 21;  // not a failure: the file is open for reading
inline constexpr int16_t textTooLong = 22;

// Sets the status to 0, commitOn to true and forgets any directory search.
void initFiles();
// Back to the state before initFiles (tests only).
void resetFiles();

// The status the last operation left.
int16_t fileStatus();

// The code of the first write or commit that failed since clearWriteError (0 when none; 20 for
// a write cut short): a program that gives up after a failed save names its cause once,
// whichever layer met it first.
int16_t firstWriteError();
void clearWriteError();

// While commitOn is false commitFile does nothing (bulk builds defer their commits).
void setCommitOn(bool on);
bool commitOn();

// Paths and drives (texts are short strings, cut to 255).

// Splits the path held in name, scanning from its end: the characters after the last "/"
// become the name, the rest (with its "/") the directory; the drive is always empty. An
// empty name becomes "*.*". "/dir/sub/file.ext" gives "", "/dir/sub/", "file.ext".
void splitPath(std::string& drive, std::string& dir, std::string& name);
// drive + dir + name, with "/" added to a non-empty dir that does not end with one.
std::string joinPath(std::string_view drive, std::string_view dir, std::string_view name);
// Splits the path, fills an empty directory with the current directory, and joins again.
std::string fullPath(std::string_view path);
// The current drive text: always "" (one logical drive).
std::string driveOf(std::string_view path);
// When path contains a "/", the part before its last "/" ("/" for the root) is made the
// current directory; returns the current directory with a trailing "/" ("/" at the root).
std::string directoryOf(std::string_view path);
// The current drive letter text: always "".
std::string currentDrive();
// Accepted and ignored: there is one drive.
void selectDrive(std::string_view letter);
// The number of logical drives (1), with number set to the current drive's number (1).
int driveInfo(int& number);
// The path up to the first "." of its last component; extensionOf the text after it
// (empty when there is none). Dots in the directory part do not count.
std::string nameOnly(std::string_view path);
std::string extensionOf(std::string_view path);
// True when s contains "?" or "*".
bool hasWildcards(std::string_view s);
// True when name matches the DOS pattern: "?" one character, "*" any run, case ignored;
// "*.*" matches every name and a pattern ending in ".*" also matches the name with no dot.
bool matchesWildcard(std::string_view pattern, std::string_view name);
// The full path of a file that does not exist yet in the pattern's directory: the first
// four characters of the pattern's name (without "*"), four hexadecimal digits and the
// pattern's extension. The current directory is the same afterwards.
std::string uniqueName(std::string_view pattern);

// Files by name.

// True when the file opens for reading (it is closed again). Empty name: false, status 2.
bool fileExists(std::string_view name);
// Erases the file, which must open first. Empty name: status 2.
void deleteFile(std::string_view name);
// When name exists, deletes nameOnly(name) + "." + ext and renames name to it.
void backupFile(std::string_view name, std::string_view ext);
// Creates (or truncates) the file and closes it again.
void createEmpty(std::string_view name);

// Directory search. info holds a pattern ("/dir/*.qtb", "*.*"); it becomes the entry text
// "|name|MM/DD/YYYY|HH:MM:SS|size" of the first match, or empty when there is none (status
// 18, no more files, as DOS said it). filesOnly true lists ordinary files (no devices,
// pipes or sockets), false only
// directories (with "." and ".." except at the root; size 0). Names come in byte order of
// their names; names beginning with "." (hidden files) are not listed. Returns !info.empty().
bool findFirstEntry(std::string& info, bool filesOnly);
// The next match of the same search, as findFirstEntry.
bool findNextEntry(std::string& info);

// Text files. Lines end with LF when written; CR LF and LF are both read as a line end, a
// byte 26 (Ctrl+Z) ends the file. A line longer than 255 characters is cut to 255 and the
// rest of it skipped.
struct TextFile {
  int handle = -1;        // platform handle, -1 while closed
  bool output = false;    // opened by createText or appendText
  std::string buffer;     // bytes read ahead (input) or not yet written (output)
  std::size_t next = 0;   // the next unread byte of buffer (input)
  bool atEnd = false;     // input met the end of the file
};

// Opens name for reading.
void openText(TextFile& f, std::string_view name);
// Creates (or truncates) name for writing.
void createText(TextFile& f, std::string_view name);
// Opens name for writing at its end, creating it when missing. Empty name: status 2 and
// nothing is opened.
void appendText(TextFile& f, std::string_view name);
// Writes what is pending (output) and closes; a closed f is left alone with status 0.
void closeText(TextFile& f);
// Reads the next line into s. At the end of the file s is empty, status 7 and false.
bool readLine(TextFile& f, std::string& s);
// As readLine, but keeps up to max characters of the line instead of 255. A line longer than
// max gives its first max characters, status 22 (text too long) and true; reading stops
// there, so that a file with no line end (a device, a pipe that never ends a line) cannot
// keep it going.
bool readLongLine(TextFile& f, std::string& s, std::size_t max);
// True when no line is left to read (or f is not open for input).
bool endOfText(TextFile& f);
// Writes s and a line end; writeText writes s alone.
void writeLine(TextFile& f, std::string_view s);
void writeText(TextFile& f, std::string_view s);

// Files by handle. A handle is >= 0 (the platform layer's own); -1 means none.

// Opens name for reading and writing; when that fails, for reading only (status 21).
// When both fail: the error code and -1.
[[nodiscard]] int openFile(std::string_view name);
// Creates (or truncates) name, open for reading and writing; -1 on failure.
[[nodiscard]] int createFile(std::string_view name);
// With mode 2 first writes one end-of-file byte (26); then closes.
void closeFile(int handle, int mode);
// Moves the file position: method 0 from the start, 1 from the current position, 2 from
// the end. seekPos returns the new position, or -1 on error.
void seekFile(int handle, int method, int32_t position);
[[nodiscard]] int32_t seekPos(int handle, int method, int32_t position);
// Reads up to buffer.size() bytes at the file position; returns the count read. Status 7
// when no byte was read.
[[nodiscard]] int32_t readBlock(int handle, std::span<uint8_t> buffer);
// Reads up to buffer.size() bytes at offset without moving the file position; status 7
// when no byte was read.
[[nodiscard]] int32_t readBlockAt(int handle, int32_t offset, std::span<uint8_t> buffer);
// The next byte; 0 and status 7 at the end of the file.
uint8_t readByte(int handle);
// Writes the bytes at the file position; status 20 when fewer were written.
void writeBlock(int handle, std::span<const uint8_t> data);
void writeBlock(int handle, std::string_view data);
// Record modes: 'T' a text line (read up to CR, LF dropped, the end of the file also ends
// the line with status 7; written as its characters and CR LF), 'G' nothing at all, any
// other a counted string (a length byte, then that many bytes).
void readRecord(int handle, char mode, std::string& s);
void writeRecord(int handle, char mode, std::string_view s);
// When s has max or more characters, cuts it to max - 1 and sets status 22; otherwise the
// status is left as the read before it set it.
void cutText(std::string& s, int max);
// When commitOn: writes the file's data through to the disk (status from the system).
void commitFile(int handle);
// Takes a write lock on length bytes from offset (length 0: to the end of the file and
// beyond), waiting while another process holds one; a handle open for reading only takes
// a read lock. True and status 0 on success, else false and the error code.
[[nodiscard]] bool lockRegion(int handle, int32_t offset, int32_t length);
// As lockRegion but fails at once, with status 33 (lock violation), when another process
// holds a conflicting lock.
[[nodiscard]] bool tryLockRegion(int handle, int32_t offset, int32_t length);
// Releases the lock on that region; status 0.
void unlockRegion(int handle, int32_t offset, int32_t length);
// The file's current size in bytes, or -1 with the error code.
[[nodiscard]] int32_t fileSize(int handle);

// A read-only view of a whole file that the system keeps coherent with writes through any
// handle, for fast lookups. After the file grew, remapFile maps it again (and moves data).
// A mapped file must never be truncated in place (a read past its new end kills the
// process): a program that rewrites it writes a new file and renames it over the old one.
using FileMap = platform::Mapping;
// Maps the file as it is now; status 0 or the error code.
void mapFile(int handle, FileMap& m);
// Maps the file again when its size changed; status 0 or the error code.
void remapFile(int handle, FileMap& m);
void unmapFile(FileMap& m);

}  // namespace base
