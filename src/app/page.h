// The launcher's one page, assembled from the compiled-in assets.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// The finished page: template with its six markers replaced in one left-to-right pass.
std::string buildPage();

// The substitution itself: each marker found while scanning the template is replaced by its
// text, and inserted text is never scanned again.
std::string replaceMarkers(std::string_view tmpl,
                           const std::vector<std::pair<std::string_view, std::string>>& table);

}  // namespace ostrel
