#pragma once
// SHA-256 of a byte string, as a lower-case hexadecimal text of 64 digits (what sha256sum
// prints), for the reviewed digests of whole renders.

#include <string>

namespace test_support {

std::string Sha256_Hex(const std::string& bytes);

}  // namespace test_support
