#pragma once
// Files of the source tree that tests read (fixtures, expected dumps), found from the tree's root
// rather than from __FILE__, which a compiler cache may have made relative.
#include <string>
#include <string_view>

namespace testing_support {

inline std::string sourcePath(std::string_view relative)
{
    return std::string(MW_SOURCE_DIR) + "/" + std::string(relative);
}

} // namespace testing_support
