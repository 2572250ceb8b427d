// Key codes: the one byte readKeyboard gives for each key, named once for every module that
// reads keys. Characters come back as typed; an extended key (the PC keyboard's character 0
// and scan code) comes back as a code of the table in screen.cpp, from 163 up. The reader's
// command codes are the same bytes: its commands are the function keys 208 to 255 (reader.h
// names them by what they do), and commands queue key labels ("~sF1~") that read back as the
// same codes.
//
// The same number can stand for two keys, and a module may give a key a meaning of its own:
// Shift+Tab reads as Alt+Left (200); the editor registers ^I (Tab) as Alt+Right's code (202)
// and ^E, ^X, ^R, ^C as the cursor keys; the input reader makes the elevator's arrows and
// track into the cursor codes and a drag of its thumb into Ctrl+keypad 5's code. Codes 128 to
// 162 belong to no key: the editor's control sequences give 128 to 148 (^U^C is 128).
#pragma once

namespace screen {

// Characters that the modules read as keys.
inline constexpr int keyBackspace = 8;
inline constexpr int keyTab = 9;
inline constexpr int keyCtrlEnter = 10;
inline constexpr int keyEnter = 13;
inline constexpr int keyEscape = 27;

// Single keys of the PC keyboard that have no character.
inline constexpr int keyCtrlPrtSc = 163;
inline constexpr int keyCtrlPadMinus = 164;   // the keypad's minus
inline constexpr int keyCtrlPadPlus = 165;
inline constexpr int keyAltEquals = 166;
inline constexpr int keyScan46 = 167;         // scan codes 46, A7 and A8 (hexadecimal)
inline constexpr int keyScanA7 = 168;
inline constexpr int keyScanA8 = 169;
inline constexpr int keyAltEscape = 170;
inline constexpr int keyAltBackspace = 171;
inline constexpr int keyAltPadStar = 172;
inline constexpr int keyAltPadMinus = 173;
inline constexpr int keyAltPadPlus = 174;

// The cursor and editing keys: Ctrl with them 175 to 185, alone 186 to 196, Alt with them 197
// to 207, each run in the order Home, Up, PgUp, Left, keypad 5, Right, End, Down, PgDn, Ins,
// Del. Shift with a cursor key is the key itself.
inline constexpr int keyCtrlHome = 175;
inline constexpr int keyCtrlLineUp = 176;
inline constexpr int keyCtrlPageUp = 177;
inline constexpr int keyCtrlLeft = 178;
inline constexpr int keyCtrlCentre = 179;     // Ctrl+keypad 5
inline constexpr int keyCtrlRight = 180;
inline constexpr int keyCtrlEnd = 181;
inline constexpr int keyCtrlLineDown = 182;
inline constexpr int keyCtrlPageDown = 183;
inline constexpr int keyCtrlInsert = 184;
inline constexpr int keyCtrlDelete = 185;

inline constexpr int keyHome = 186;
inline constexpr int keyLineUp = 187;
inline constexpr int keyPageUp = 188;
inline constexpr int keyLeft = 189;
inline constexpr int keyCentre = 190;         // keypad 5
inline constexpr int keyRight = 191;
inline constexpr int keyEnd = 192;
inline constexpr int keyLineDown = 193;
inline constexpr int keyPageDown = 194;
inline constexpr int keyInsert = 195;
inline constexpr int keyDelete = 196;

inline constexpr int keyAltHome = 197;
inline constexpr int keyAltLineUp = 198;
inline constexpr int keyAltPageUp = 199;
inline constexpr int keyAltLeft = 200;
inline constexpr int keyAltCentre = 201;      // scan code 9C (hexadecimal)
inline constexpr int keyAltRight = 202;
inline constexpr int keyAltEnd = 203;
inline constexpr int keyAltLineDown = 204;
inline constexpr int keyAltPageDown = 205;
inline constexpr int keyAltInsert = 206;
inline constexpr int keyAltDelete = 207;

inline constexpr int keyShiftTab = keyAltLeft;  // the PC keyboard gives both the same code

// The function keys F1 to F12: plain 208 to 219, with Shift 220 to 231, with Ctrl 232 to 243,
// with Alt 244 to 255.
inline constexpr int keyF1 = 208, keyF2 = 209, keyF3 = 210, keyF4 = 211, keyF5 = 212, keyF6 = 213;
inline constexpr int keyF7 = 214, keyF8 = 215, keyF9 = 216, keyF10 = 217, keyF11 = 218, keyF12 = 219;
inline constexpr int keyShiftF1 = 220, keyShiftF2 = 221, keyShiftF3 = 222, keyShiftF4 = 223;
inline constexpr int keyShiftF5 = 224, keyShiftF6 = 225, keyShiftF7 = 226, keyShiftF8 = 227;
inline constexpr int keyShiftF9 = 228, keyShiftF10 = 229, keyShiftF11 = 230, keyShiftF12 = 231;
inline constexpr int keyCtrlF1 = 232, keyCtrlF2 = 233, keyCtrlF3 = 234, keyCtrlF4 = 235;
inline constexpr int keyCtrlF5 = 236, keyCtrlF6 = 237, keyCtrlF7 = 238, keyCtrlF8 = 239;
inline constexpr int keyCtrlF9 = 240, keyCtrlF10 = 241, keyCtrlF11 = 242, keyCtrlF12 = 243;
inline constexpr int keyAltF1 = 244, keyAltF2 = 245, keyAltF3 = 246, keyAltF4 = 247;
inline constexpr int keyAltF5 = 248, keyAltF6 = 249, keyAltF7 = 250, keyAltF8 = 251;
inline constexpr int keyAltF9 = 252, keyAltF10 = 253, keyAltF11 = 254, keyAltF12 = 255;

// A function key, plain or with Shift, Ctrl or Alt: every code from F1's on.
constexpr bool isFunctionKey(int code) { return code >= keyF1 && code <= keyAltF12; }

// The elevator (the scroll bar of the window module): the input reader gives a drag of its
// thumb as this code, once the text has been redrawn; its arrows and track read as keyLineUp,
// keyLineDown, keyPageUp and keyPageDown.
inline constexpr int keyElevatorDrag = keyCtrlCentre;

}  // namespace screen
