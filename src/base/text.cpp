/*
 * Formatting, quoting, UTF-8 checking and repair, and case-insensitive comparison of texts.
 * decodeRune is the shared UTF-8 reader: quote, equalFold, validUtf8 and replaceInvalidUtf8 all
 * step through text with it. So they agree on which sequences are invalid, and each invalid byte
 * is handled on its own.
 */
#include "base/text.h"

#include <cstdarg>
#include <cstdio>

namespace ostrel {

std::string strf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  // The first pass, with a null buffer, only measures. ap2 is a copy because that pass consumes
  // ap.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    // The extra byte holds the terminator vsnprintf writes and is then cut off. A length of zero,
    // or an error, gives an empty text.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 when invalid, and the length.
int32_t decodeRune(std::string_view s, size_t i, size_t& len) {
  auto c = static_cast<unsigned char>(s[i]);
  // len stays 1 on every failure, so callers move past exactly one bad byte.
  len = 1;
  if (c < 0x80) return c;
  int need;
  int32_t cp;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above fall to the final branch; they could only start
  // overlong or out-of-range sequences.
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07;
  } else
    return -1;
  for (int k = 1; k <= need; ++k) {
    // A sequence cut short by the end of the text is invalid.
    if (i + k >= s.size()) return -1;
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms, values above 0x10FFFF and surrogates. For example, "\xE0\x80\x80"
  // decodes to 0, which is below 0x800, so it gives -1.
  if ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  len = static_cast<size_t>(need) + 1;
  return cp;
}

int32_t foldRune(int32_t r) {
  if (r >= 'A' && r <= 'Z') return r + 32;
  // Latin-1 capitals except 0xD7: 0xC9 folds to 0xE9.
  if ((r >= 0xC0 && r <= 0xDE && r != 0xD7)) return r + 32;
  if (r >= 0x391 && r <= 0x3A9) return r + 32;
  if (r >= 0x410 && r <= 0x42F) return r + 32;
  // These Cyrillic capitals sit 80 below their small letters: 0x401 folds to 0x451.
  if (r >= 0x400 && r <= 0x40F) return r + 80;
  return r;
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    size_t len;
    int32_t r = decodeRune(s, i, len);
    auto c = static_cast<unsigned char>(s[i]);
    // An invalid byte is shown alone as \xNN, so the bytes a, 0xFF, b quote as "a\xffb" with a
    // literal backslash.
    if (r < 0) {
      out += strf("\\x%02x", c);
      i += 1;
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (r == '\a')
      out += "\\a";
    else if (r == '\b')
      out += "\\b";
    else if (r == '\f')
      out += "\\f";
    else if (r == '\n')
      out += "\\n";
    else if (r == '\r')
      out += "\\r";
    else if (r == '\t')
      out += "\\t";
    else if (r == '\v')
      out += "\\v";
    else if (r < 0x20 || r == 0x7F)
      out += strf("\\x%02x", static_cast<unsigned>(r));
    else if (r >= 0x80 && r < 0xA0)
      out += strf("\\u%04x", static_cast<unsigned>(r));
    else if (r == 0x2028 || r == 0x2029 || r == 0xFEFF)
      out += strf("\\u%04x", static_cast<unsigned>(r));
    else
      out.append(s.substr(i, len));
    i += len;
  }
  out += '"';
  return out;
}

std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    // Items are joined unquoted: {"a","b"} gives "[a b]" and an empty list gives "[]".
    if (i) out += ' ';
    out += items[i];
  }
  out += ']';
  return out;
}

// Only ASCII whitespace is trimmed. The result views the caller's text and must not outlive it.
std::string_view trimSpace(std::string_view s) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t la, lb;
    int32_t ra = decodeRune(a, i, la), rb = decodeRune(b, j, lb);
    // Where either side is invalid, the raw bytes are compared instead. Each side then advances by
    // its own length, which is one byte for an invalid one.
    if (ra < 0 || rb < 0) {
      if (a[i] != b[j]) return false;
    } else if (foldRune(ra) != foldRune(rb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  // Texts are equal only when both are used up, so a text that is a prefix of the other compares
  // unequal.
  return i == a.size() && j == b.size();
}

// substr clamps, so a text shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

int64_t parseIntOrZero(std::string_view s) {
  if (s.empty()) return 0;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  // A lone sign is not a number.
  if (i >= s.size()) return 0;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    // For example, "-5" gives -5, while "1.0", " 1" and "" give 0.
    if (v > (INT64_MAX - 9) / 10) return 0;  // out of range counts as not a number
    v = v * 10 + (s[i] - '0');
  }
  return neg ? -v : v;
}

std::string hexLower(const unsigned char* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    // The high nibble comes first: the byte 0xAB gives "ab".
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 15];
  }
  return out;
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t len;
    // An empty text counts as valid.
    if (decodeRune(s, i, len) < 0) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> replaceInvalidUtf8(std::string_view s) {
  std::optional<std::string> out;
  size_t copied = 0;  // s[0, copied) is already in out
  for (size_t i = 0; i < s.size();) {
    // ASCII bytes are skipped without decoding.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    if (decodeRune(s, i, len) >= 0) {
      i += len;
      continue;
    }
    // The copy starts only at the first invalid byte. Each invalid byte becomes its own U+FFFD: in
    // "a\xC3(", 0xC3 needs a continuation byte and "(" is not one, so the result is "a", U+FFFD,
    // "(".
    if (!out) out.emplace();
    out->append(s.substr(copied, i - copied));
    out->append("\xEF\xBF\xBD");
    copied = ++i;
  }
  // Appends the tail after the last invalid byte.
  if (out) out->append(s.substr(copied));
  return out;
}

bool hasArgFold(const std::vector<std::string>& args, std::string_view word) {
  for (const auto& a : args)
    if (equalFold(a, word)) return true;
  return false;
}

}  // namespace ostrel
