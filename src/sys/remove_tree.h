// Deleting a folder with everything in it, for the launcher's own folders.
#pragma once

#include <string>

namespace ostrel {

// Deletes `folder` and its contents, deepest first. A link (symbolic link, junction) met
// inside is deleted itself, never entered; a link at `folder` itself is left alone. What
// cannot be deleted stays; nothing is reported. Depth is bounded.
void removeTree(const std::string& folder);

}  // namespace ostrel
