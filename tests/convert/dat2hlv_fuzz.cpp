// libFuzzer target for the converter, built and run by scripts/fuzz-dat2hlv.sh (clang only).
// The sanitizers catch any read or write past the word buffer; the checks below catch a
// conversion that loses or adds lines, or leaves a comment open.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/convert/convert_in_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    convert_test::Conversion result = convert_test::Convert_In_Memory(input);
    if (convert_test::Count_Line_Feeds(result.Out) != convert_test::Count_Line_Feeds(input) + 1) {
        std::abort();
    }
    if (input.find_first_of("/*") == std::string::npos &&
        !convert_test::Comments_Balanced(result.Out)) {
        std::abort();
    }
    return 0;
}
