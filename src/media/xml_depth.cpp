/*
 * Bounds how deeply elements nest in an XML document without recursion, before the recursive
 * parser sees it. It steps from one "<" to the next, following the parser's own tokens. Each
 * opening tag adds one to the depth, and each closing or self-closing tag takes one away.
 * Processing instructions, comments, CDATA and DOCTYPE are skipped whole. Any text it cannot
 * follow returns ok, and the parser then reports the error itself.
 */
#include "media/xml_depth.h"

#include "base/text.h"

namespace ostrel {

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// RapidXML's element name: anything but white space, "/", ">", "?" and NUL.
bool isNameChar(char c) { return c != '\0' && !isXmlSpace(c) && c != '/' && c != '>' && c != '?'; }
// RapidXML's attribute name: also no "<", "=" or "!".
bool isAttrNameChar(char c) { return isNameChar(c) && c != '<' && c != '=' && c != '!'; }

}  // namespace

Status checkXmlDepth(std::string_view s, int maxDepth) {
  // The parser reads a NUL-terminated copy: nothing after the first NUL is seen.
  if (size_t nul = s.find('\0'); nul != std::string_view::npos) s = s.substr(0, nul);
  // Reads past the end as NUL, like the parser's terminator, so lookahead needs no bounds checks.
  auto at = [&](size_t k) { return k < s.size() ? s[k] : '\0'; };
  auto skipSpace = [&](size_t& k) {
    while (isXmlSpace(at(k))) ++k;
  };
  int depth = 0;
  size_t i = 0;
  while (true) {
    size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) return ok();
    i = lt + 1;
    char c = at(i);
    auto skipPast = [&](std::string_view end, size_t from) {
      size_t e = s.find(end, from);
      i = e == std::string_view::npos ? s.size() : e + end.size();
    };
    if (c == '/') {
      size_t k = i + 1;
      while (isNameChar(at(k))) ++k;
      skipSpace(k);
      if (at(k) != '>') return ok();
      // A closing tag with no matching open one leaves the depth at zero rather than making it
      // negative.
      if (depth > 0) --depth;
      i = k + 1;
    } else if (c == '?') {
      skipPast("?>", i + 1);
    } else if (c == '!') {
      std::string_view rest = s.substr(i);
      if (startsWith(rest, "!--")) {
        skipPast("-->", i + 3);
      } else if (startsWith(rest, "![CDATA[")) {
        skipPast("]]>", i + 8);
      } else if (startsWith(rest, "!DOCTYPE") && isXmlSpace(at(i + 8))) {
        size_t k = i + 9;
        while (k < s.size() && s[k] != '>') {
          // Brackets of an internal subset nest, and a ">" inside them does not end the DOCTYPE.
          // In "<!DOCTYPE x [<!ENTITY a 'b'>]>", the scan runs to the last ">".
          if (s[k] == '[') {
            int brackets = 1;
            for (++k; brackets > 0; ++k) {
              if (k >= s.size()) return ok();
              if (s[k] == '[')
                ++brackets;
              else if (s[k] == ']')
                --brackets;
            }
          } else {
            ++k;
          }
        }
        i = k + 1;
      } else {
        skipPast(">", i + 1);
      }
    } else {
      if (!isNameChar(c)) return ok();
      // Counted as soon as the tag opens. With maxDepth 256, the 257th nested open element fails.
      if (++depth > maxDepth) return fail(strf("feed nested deeper than %d elements", maxDepth));
      size_t k = i;
      while (isNameChar(at(k))) ++k;
      skipSpace(k);
      while (isAttrNameChar(at(k))) {
        while (isAttrNameChar(at(k))) ++k;
        skipSpace(k);
        if (at(k) != '=') return ok();
        ++k;
        skipSpace(k);
        char q = at(k);
        if (q != '"' && q != '\'') return ok();
        size_t close = s.find(q, k + 1);
        if (close == std::string_view::npos) return ok();
        k = close + 1;
        skipSpace(k);
      }
      if (at(k) == '>') {
        i = k + 1;
      } else if (at(k) == '/' && at(k + 1) == '>') {
        // A self-closing tag undoes its increment, so "<a/>" leaves the depth unchanged.
        --depth;
        i = k + 2;
      } else {
        return ok();
      }
    }
  }
}

}  // namespace ostrel
