/*
 * Converts text between UTF-8 and UTF-16 for Win32 calls, and turns a Win32 error code into a
 * short message for error text. Each conversion calls the system twice: once with no buffer to
 * learn the length, then again to fill a string of exactly that length.
 */
#include "sys/wide.h"

#include <windows.h>

#include "base/text.h"

namespace ostrel {

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  // If the conversion fails, this call returns 0, the buffer stays empty, and the result is an
  // empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string win32ErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n && buf) text = narrow(std::wstring_view(buf, n));
  if (buf) LocalFree(buf);
  // The system's message text is trimmed and trailing periods are removed. Only an ASCII capital
  // as the first letter is lowered, by adding 32. If no text is left, the result is "windows error
  // " followed by the code in decimal.
  text = std::string(trimSpace(text));
  while (!text.empty() && text.back() == '.') text.pop_back();
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  if (text.empty()) text = strf("windows error %lu", code);
  return text;
}

}  // namespace ostrel
