#include "sys/process.h"

namespace ostrel {

// The quoting rules of the Windows C runtime's argument splitter: backslashes are literal
// except before a double quote, where each pair gives one backslash; an argument with blanks,
// tabs or quotes (or an empty one) is put in quotes.
std::string windowsCommandLine(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i) out += ' ';
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
      out += a;
      continue;
    }
    out += '"';
    size_t slashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      if (c == '"')
        out.append(slashes * 2 + 1, '\\');
      else
        out.append(slashes, '\\');
      slashes = 0;
      out += c;
    }
    // Backslashes before the closing quote are doubled so the quote stays a quote.
    out.append(slashes * 2, '\\');
    out += '"';
  }
  return out;
}

}  // namespace ostrel
