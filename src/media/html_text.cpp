#include "media/html_text.h"

#include <algorithm>
#include <cstring>

#include "media/html_entities.h"

namespace ostrel {

namespace {

bool isAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Longest name in the table, ";" included.
constexpr size_t kLongestEntity = 32;

const HtmlEntity* findEntity(std::string_view name) {
  const HtmlEntity* end = kHtmlEntities + kHtmlEntityCount;
  const HtmlEntity* it =
      std::lower_bound(kHtmlEntities, end, name,
                       [](const HtmlEntity& e, std::string_view n) { return std::string_view(e.name) < n; });
  return it != end && std::string_view(it->name) == name ? it : nullptr;
}

// Code points 0x80 to 0x9F written as numbers mean the windows-1252 characters, as in browsers;
// zero entries stay as they are.
constexpr uint16_t kC1Replacements[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                          0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one numeric reference at s[i] == '&', s[i+1] == '#'. Returns the index after it, or
// i when no digit follows (the text then stays as written).
size_t decodeNumeric(std::string_view s, size_t i, std::string& out) {
  size_t j = i + 2;
  bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
  if (hex) ++j;
  size_t digits = j;
  uint64_t v = 0;
  while (j < s.size()) {
    char c = s[j];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = std::min<uint64_t>(v * (hex ? 16 : 10) + d, 0x110000);  // saturates past the last code point
    ++j;
  }
  if (j == digits) return i;
  if (j < s.size() && s[j] == ';') ++j;
  uint32_t cp = static_cast<uint32_t>(v);
  if (cp == 0)
    cp = 0xFFFD;
  else if (cp >= 0x80 && cp <= 0x9F && kC1Replacements[cp - 0x80] != 0)
    cp = kC1Replacements[cp - 0x80];
  appendUtf8(out, cp);
  return j;
}

// Decodes one named reference at s[i] == '&' followed by a letter or digit. Returns the index
// after it, or i when no name of the table starts there.
size_t decodeNamed(std::string_view s, size_t i, bool inAttribute, std::string& out) {
  size_t start = i + 1;
  size_t run = start;
  while (run < s.size() && run - start < kLongestEntity && isAsciiAlnum(s[run])) ++run;
  // A name ending in ";" can only match the whole run; names without it are the legacy ones,
  // matched as the longest prefix (so "&notit;" reads "¬it;").
  if (run < s.size() && s[run] == ';') {
    if (const HtmlEntity* e = findEntity(s.substr(start, run + 1 - start))) {
      out += e->value;
      return run + 1;
    }
  }
  for (size_t end = run; end > start; --end) {
    const HtmlEntity* e = findEntity(s.substr(start, end - start));
    if (!e) continue;
    if (inAttribute && end < s.size() && (s[end] == '=' || isAsciiAlnum(s[end]))) return i;
    out += e->value;
    return end;
  }
  return i;
}

}  // namespace

int32_t utf8At(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  len = 1;
  if (c < 0x80) return c;
  size_t n;
  uint32_t cp, min;
  if (c >= 0xC2 && c <= 0xDF)
    n = 1, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 2, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 3, cp = c & 0x07, min = 0x10000;
  else
    return -1;
  if (i + n >= s.size()) return -1;
  for (size_t k = 1; k <= n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  len = n + 1;
  return static_cast<int32_t>(cp);
}

bool isUnicodeSpace(int32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

bool isFeedSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decodeHtmlEntities(std::string_view s, bool inAttribute) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) amp = s.size();
    out.append(s.data() + i, amp - i);
    if (amp == s.size()) break;
    size_t next = amp;
    if (amp + 1 < s.size()) {
      if (s[amp + 1] == '#')
        next = decodeNumeric(s, amp, out);
      else if (isAsciiAlnum(s[amp + 1]))
        next = decodeNamed(s, amp, inAttribute, out);
    }
    if (next == amp) {  // not a reference: the "&" stays
      out += '&';
      next = amp + 1;
    }
    i = next;
  }
  return out;
}

std::optional<std::string_view> firstImgSrc(std::string_view html) {
  static constexpr std::string_view kImg = "<img", kSrc = "src=\"";
  size_t lastQuote = html.rfind('"');
  if (lastQuote == std::string_view::npos) return std::nullopt;
  size_t from = 0;
  while (true) {
    size_t tag = html.find(kImg, from);
    if (tag == std::string_view::npos) return std::nullopt;
    size_t s = tag + kImg.size();
    size_t e = html.find('>', s);
    if (e == std::string_view::npos) e = html.size();
    // `[^>]+` takes at least one character and as many as it can before the first ">", then
    // gives them back one by one until `src="`, a non-empty value and its closing quote fit:
    // the rightmost such `src="` after the first character wins.
    for (size_t k = e; k > s + 1;) {
      size_t at = html.rfind(kSrc, k - 1);
      if (at == std::string_view::npos || at < s + 1) break;
      size_t v = at + kSrc.size();
      if (v < html.size() && html[v] != '"' && lastQuote > v) {
        size_t q = html.find('"', v);
        return html.substr(v, q - v);
      }
      k = at;
    }
    // Every later "<img" before the same ">" sees a subset of these candidates: skip them.
    from = std::max(e, s);
  }
}

std::string replaceTags(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    size_t gt = html.find('>', lt + 1);
    if (gt == std::string_view::npos) break;  // no tag closes after here
    if (gt == lt + 1) {                       // "<>" is no tag
      out.append(html.data() + i, gt - i);
      i = gt;
      continue;
    }
    out.append(html.data() + i, lt - i);
    out += ' ';
    i = gt + 1;
  }
  out.append(html.data() + i, html.size() - i);
  return out;
}

std::string collapseSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (isFeedSpace(s[i])) {
      out += ' ';
      while (i < s.size() && isFeedSpace(s[i])) ++i;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::string_view trimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    size_t len;
    int32_t cp = utf8At(s, 0, len);
    if (!isUnicodeSpace(cp)) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last sequence.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    size_t len;
    int32_t cp = utf8At(s, start, len);
    if (start + len != s.size() || !isUnicodeSpace(cp)) break;
    s.remove_suffix(len);
  }
  return s;
}

std::string validUtf8Text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t len;
    int32_t cp = utf8At(s, i, len);
    if (cp <= 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(s.data() + i, len);
    i += len;
  }
  return out;
}

std::string cutCodePoints(std::string_view s, size_t max) {
  size_t count = 0, keepEnd = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == max - 3) keepEnd = i;
    ++count;
  }
  if (count <= max) return std::string(s);
  return std::string(s.substr(0, keepEnd)) + "\xE2\x80\xA6";
}

}  // namespace ostrel
