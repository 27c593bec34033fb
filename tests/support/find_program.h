#pragma once
// Outside programs the tests run (netpbm, ImageMagick, setpriv...), found as a shell finds them.

#include <string>

namespace test_support {

// The full path of an executable found along PATH, or empty.
std::string Find_On_Path(const std::string& program);

}  // namespace test_support
