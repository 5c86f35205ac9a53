// The install state of a game folder: which version is installed and which files were last
// seen intact, kept in <game>/.ostrel/state.json.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One file last seen intact.
struct FileRec {
  int64_t size = 0;
  std::string sha256;
  int64_t mtimeNs = 0;  // last write, nanoseconds since 1970-01-01 UTC
  bool operator==(const FileRec&) const = default;
};

struct LocalState {
  int64_t schema = 1;
  std::string version;
  std::string build;
  std::string exe;
  std::vector<std::string> args;
  bool complete = false;
  std::string pending;
  std::map<std::string, FileRec> files;
  bool operator==(const LocalState&) const = default;
};

std::string statePath(const std::string& gameDir);
std::string dlDir(const std::string& gameDir);
// The state of a folder; a missing or unreadable file gives the fresh state. Records whose
// path could leave the game folder are dropped: the file is outside input.
LocalState loadState(const std::string& gameDir);
std::string encodeState(const LocalState& s);
// Lenient decoding over `s`; what cannot be decoded keeps its value.
void decodeState(std::string_view bytes, LocalState& s);
// The same decoding through a whole document tree: the reference for every input.
void decodeStateTree(std::string_view bytes, LocalState& s);
// The same decoding without a tree, for the plain form the encoder writes; false (and `s`
// untouched) for any other text, which decodeState then gives to the tree reader.
bool decodeStateStreaming(std::string_view bytes, LocalState& s);

// Encodes the same text as encodeState, keeping each record's text between calls: during a
// download the whole state is written again every few files, and re-encoding every record
// each time would cost time quadratic in the number of files.
class StateEncoder {
 public:
  std::string encode(const LocalState& s);

 private:
  struct Entry {
    FileRec rec;
    std::string text;
  };
  std::map<std::string, Entry> cache_;
  size_t lastSize_ = 0;
};

}  // namespace ostrel
