// Button naming. Frame names are matched the way the index matches "F" keys (blanks
// removed, case ignored, delimiters stripped from the end), so a button may name its target
// as the author wrote it in the target's #F line or in any form that the reader would also
// accept, and two frames the index would take for one are refused before anything is built.
#include "qlbase/naming.h"

#include <unordered_map>

#include "base/strings.h"
#include "store/keys.h"
#include "textbase/bases.h"

namespace qlbase {
namespace {

std::string placeText(const SourcePlace& p) {
  return p.file + ":" + std::to_string(p.line);
}

// The three letters of the n-th frame that needs a root name of its own.
std::string rootName(int n) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The leading byte 0x80 lies outside ASCII, so a generated root name never equals a name set by
  // hand in plain ASCII.
  std::string s = "\x80";
  // The digits are base 62 with the highest first: n = 0 gives "000", 61 gives "00z" and 62 gives
  // "010". Names are distinct for n below 62 * 62 * 62 = 238328, where the sequence starts again.
  s.push_back(digits[(n / (62 * 62)) % 62]);
  s.push_back(digits[(n / 62) % 62]);
  s.push_back(digits[n % 62]);
  return s;
}

}  // namespace

// Duplicate detection and the lookup of button targets both go through this key. They must keep
// sharing it, or a button could miss a frame that the duplicate check had accepted.
std::string frameNameKey(std::string_view name) {
  return store::normalKey(textbase::frameKey(textbase::keyFrame, name));
}

// Field names match without regard to case. When a field is repeated the last one wins, and null
// means the frame has none. The pointer refers into f.fields, so it lasts only as long as they
// stay unchanged.
const SourceField* sourceField(const SourceFrame& f, const std::string& name) {
  const SourceField* found = nullptr;
  for (const SourceField& field : f.fields) {
    if (base::upperCopy(field.name) == base::upperCopy(name)) found = &field;
  }
  return found;
}

// Works in passes that depend on their order: frame keys, then button ids and parents, then names
// from the roots down, then fields set by hand and the check for equal names. Errors are collected
// and a substitute value is used, so one run reports as much as it can. naming is parallel to
// frames and is filled even when the result is false.
bool nameFrames(const std::vector<SourceFrame>& frames, std::vector<FrameNaming>& naming,
                std::vector<Diagnostic>& errors) {
  std::size_t before = errors.size();
  naming.assign(frames.size(), FrameNaming{});
  std::unordered_map<std::string, int> byName;
  byName.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // emplace keeps the earlier entry, so with duplicate names buttons resolve to the first frame,
    // and each later one is reported against it.
    auto [it, fresh] = byName.emplace(frameNameKey(frames[i].name), static_cast<int>(i));
    if (!fresh) {
      const SourceFrame& first = frames[static_cast<std::size_t>(it->second)];
      errors.push_back({frames[i].place,
                        first.name == frames[i].name
                            ? "frame name " + frames[i].name + " is used already at " + placeText(first.place)
                            : "frame name " + frames[i].name + " is the same to the index as " + first.name + " at " +
                                  placeText(first.place) +
                                  " (blanks, case and delimiters at the end do not count)"});
    }
  }

  // Button ids and targets; each frame's parent.
  std::vector<int> parent(frames.size(), -1);
  std::vector<int> parentId(frames.size(), 0);
  std::vector<const SourceMark*> ledBy(frames.size(), nullptr);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameNaming& n = naming[i];
    for (const SourceMark& m : frames[i].marks) {
      if (m.kind != markButton) continue;
      // buttonCount holds the highest id so far, not the number of buttons. Marks with ids 0, 5, 0
      // get 1, 5 and 6.
      int id = m.id != 0 ? m.id : n.buttonCount + 1;
      if (id <= n.buttonCount) {
        errors.push_back({m.place, "button number " + std::to_string(id) + " is not above the numbers before it"});
        id = n.buttonCount + 1;
      }
      // An id becomes a single byte of the target's button name, which limits it to 255.
      if (id > 255) {
        errors.push_back({m.place, "frame " + frames[i].name + " has more than 255 button numbers"});
        id = 255;
      }
      n.buttonCount = id;
      n.buttonIds.push_back(id);
      auto t = byName.find(frameNameKey(m.word));
      int target = t == byName.end() ? -1 : t->second;
      // Pushed for unresolved buttons too, as -1, so that buttonTargets stays in step with
      // buttonIds.
      n.buttonTargets.push_back(target);
      if (target < 0) {
        errors.push_back({m.place, "button leads to " + m.word + ", which is no frame of this textbase"});
        continue;
      }
      auto ti = static_cast<std::size_t>(target);
      // Refusing this target leaves frame 0 without a parent, so it is always handled as a root
      // below.
      if (target == 0) {
        errors.push_back({m.place, "button leads to the first frame " + m.word +
                                       ", which Homeward reaches already; no button may lead there"});
      } else if (ledBy[ti] != nullptr) {
        errors.push_back({m.place, "frame " + frames[ti].name + " is the target of two buttons: here and at " +
                                       placeText(ledBy[ti]->place)});
      } else {
        // Only the first button to a frame sets its parent. With at most one parent each, the
        // frames form trees, apart from cycles and what hangs from them.
        ledBy[ti] = &m;
        parent[ti] = static_cast<int>(i);
        parentId[ti] = id;
      }
    }
  }

  // Names down the tree from each root; a frame still unnamed afterwards sits on a cycle.
  std::vector<bool> named(frames.size(), false);
  std::vector<std::vector<int>> children(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (parent[i] >= 0) children[static_cast<std::size_t>(parent[i])].push_back(static_cast<int>(i));
  }
  int roots = 0;
  std::vector<int> stack;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (parent[i] >= 0) continue;
    FrameNaming& n = naming[i];
    const SourceField* bn = sourceField(frames[i], "Button Name");
    // An empty Button Name is accepted here only on a frame other than the first that has no
    // buttons. An empty one on a frame with buttons is an error, and on a first frame without
    // buttons it counts as not set.
    if (bn != nullptr && (!bn->value.empty() || (i != 0 && n.buttonIds.empty()))) {
      // A name set by hand on a frame that no button leads to names its subtree.
      n.buttonName = bn->value;
      if (n.buttonName.size() > maxButtonName) {
        errors.push_back({bn->place, "Button Name longer than " + std::to_string(maxButtonName) + " characters"});
        n.buttonName.resize(maxButtonName);
      }
      if (n.buttonName.empty()) n.homeName = std::string(1, '\0');
    } else if (bn != nullptr && !n.buttonIds.empty()) {
      errors.push_back({bn->place, "frame " + frames[i].name + " has buttons and needs a Button Name"});
    } else if (i == 0) {
      // Built with a length because the literal "\0" would convert to an empty string. Here the
      // name is one zero byte.
      n.buttonName = std::string(1, '\0');
    } else if (!n.buttonIds.empty()) {
      n.buttonName = rootName(roots++);
    } else {
      n.homeName = std::string(1, '\0');
    }
    named[i] = true;
    stack.push_back(static_cast<int>(i));
    while (!stack.empty()) {
      auto f = static_cast<std::size_t>(stack.back());
      stack.pop_back();
      for (int c : children[f]) {
        auto ci = static_cast<std::size_t>(c);
        // A child's name is its parent's name plus one byte, the button id, so the parent must be
        // named first. From the first frame, button 2 and then button 1 give the bytes 0, 2, 1.
        naming[ci].buttonName = naming[f].buttonName + static_cast<char>(parentId[ci]);
        named[ci] = true;
        if (naming[ci].buttonName.size() > maxButtonName) {
          errors.push_back({ledBy[ci]->place, "buttons lead more than " + std::to_string(maxButtonName - 1) +
                                                  " frames deep to " + frames[ci].name});
          // The parent's name is already within the limit, so the cut removes just the byte added
          // above and leaves the child with its parent's name.
          naming[ci].buttonName.resize(maxButtonName);
        }
        stack.push_back(c);
      }
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!named[i]) {
      // Every root was named above, so an unnamed frame has a parent and ledBy[i] is not null.
      // Frames that merely hang from a cycle are reported here as well.
      errors.push_back({ledBy[i]->place, "the buttons leading to " + frames[i].name +
                                             " form a cycle that no frame outside it leads into"});
    }
  }

  // What the source sets by hand.
  std::unordered_map<std::string, int> byButtonName;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    FrameNaming& n = naming[i];
    const SourceField* bn = sourceField(frames[i], "Button Name");
    // A Button Name on a button's target is tolerated only if it equals the name derived from the
    // button.
    if (bn != nullptr && parent[i] >= 0 && bn->value != n.buttonName) {
      errors.push_back({bn->place, "frame " + frames[i].name + " is a button target; its Button Name is given by the button"});
    }
    // A Home Name field replaces the one assigned above even when its value is empty.
    if (const SourceField* hn = sourceField(frames[i], "Home Name")) n.homeName = hn->value;
    // Frames without a button name are left out, since several may have none. Names set by hand
    // can meet derived ones: button 67 under a root named "AB" gives "ABC", which another root may
    // carry by hand.
    if (!n.buttonName.empty()) {
      auto [it, fresh] = byButtonName.emplace(n.buttonName, static_cast<int>(i));
      if (!fresh) {
        errors.push_back({frames[i].place, "frame " + frames[i].name + " has the same Button Name as " +
                                               frames[static_cast<std::size_t>(it->second)].name});
      }
    }
  }
  // Compared with the count on entry, so errors the caller had already collected do not make this
  // call fail.
  return errors.size() == before;
}

}  // namespace qlbase
