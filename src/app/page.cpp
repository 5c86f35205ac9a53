/*
 * Builds the launcher's single HTML page from byte arrays compiled into the program. buildPage
 * turns the background and logo into base64 data URLs, copies the style, script and two text
 * tables into strings, and passes all six to replaceMarkers. replaceMarkers scans the template
 * once for "{{" and splices in the text of whichever table marker starts there. Inserted text goes
 * straight to the output and is never rescanned, so "{{JS}}" appearing inside the script stays
 * literal.
 */
#include "app/page.h"

#include <cstddef>

#include "crypto/crypto.h"

namespace ostrel {
namespace embedded {
extern const unsigned char kPageTemplate[], kPageStyle[], kPageScript[], kPageBackground[], kPageLogo[];
extern const std::size_t kPageTemplateSize, kPageStyleSize, kPageScriptSize, kPageBackgroundSize,
    kPageLogoSize;
extern const unsigned char kTextsJson[], kGfxTextsJson[];
extern const std::size_t kTextsJsonSize, kGfxTextsJsonSize;
}  // namespace embedded

namespace {
// Views the bytes as text without copying; the length comes from the paired size constant, so
// embedded zero bytes are kept.
std::string_view asset(const unsigned char* bytes, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}
}  // namespace

std::string replaceMarkers(std::string_view tmpl,
                           const std::vector<std::pair<std::string_view, std::string>>& table) {
  std::string out;
  size_t extra = 0;
  for (auto& [marker, text] : table) extra += text.size();
  // Room for the template plus twice the inserted text; a marker used more than once just makes
  // the string grow past this.
  out.reserve(tmpl.size() + extra * 2);
  size_t i = 0;
  while (i < tmpl.size()) {
    size_t next = tmpl.find("{{", i);
    if (next == std::string_view::npos) break;
    out.append(tmpl.substr(i, next - i));
    const std::pair<std::string_view, std::string>* hit = nullptr;
    for (auto& entry : table)
      if (tmpl.substr(next, entry.first.size()) == entry.first) {
        hit = &entry;
        break;
      }
    if (hit) {
      out += hit->second;
      i = next + hit->first.size();
    } else {
      // Not a marker: keep one character and look again from the next one, so "{{{CSS}}"
      // still finds the marker that starts inside it.
      out += tmpl[next];
      i = next + 1;
    }
  }
  // Copies the tail after the last "{{", or the whole template when it has none.
  if (i < tmpl.size()) out.append(tmpl.substr(i));
  return out;
}

std::string buildPage() {
  using namespace embedded;
  std::string bg = "data:image/jpeg;base64," + base64Encode(asset(kPageBackground, kPageBackgroundSize));
  std::string logo = "data:image/webp;base64," + base64Encode(asset(kPageLogo, kPageLogoSize));
  return replaceMarkers(asset(kPageTemplate, kPageTemplateSize),
                        {{"{{CSS}}", std::string(asset(kPageStyle, kPageStyleSize))},
                         {"{{JS}}", std::string(asset(kPageScript, kPageScriptSize))},
                         {"{{I18N}}", std::string(asset(kTextsJson, kTextsJsonSize))},
                         {"{{GFXI18N}}", std::string(asset(kGfxTextsJson, kGfxTextsJsonSize))},
                         {"{{BG}}", bg},
                         {"{{LOGO}}", logo}});
}

}  // namespace ostrel
