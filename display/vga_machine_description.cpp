// Machine descriptions: the names of the modelled adapters and the words of HALVO_VGA.

#include <cctype>
#include <string>

#include "display/vga_machine.h"

namespace {

struct Named_Chip {
    const char* Name;
    Vga_Chip Chip;
};

// The parser and the name list in its error message both walk this table, so a new adapter needs
// one row here. Names must be lower case, because words are lowered before they are compared.
const Named_Chip Chip_Names[] = {
    {"vga", Vga_Chip::Standard_Vga},
    {"tseng3000", Vga_Chip::Tseng_3000},
    {"tseng4000", Vga_Chip::Tseng_4000},
    {"att", Vga_Chip::Att_Vdc600},
    {"oak", Vga_Chip::Oak},
    {"video7", Vga_Chip::Video_7},
    {"vega", Vga_Chip::Video_7_Vega},
    {"paradise", Vga_Chip::Paradise},
    {"ahead-a", Vga_Chip::Ahead_A},
    {"ahead-b", Vga_Chip::Ahead_B},
    {"chips", Vga_Chip::Chips_And_Technologies},
    {"ati", Vga_Chip::Ati},
    {"ati-xl", Vga_Chip::Ati_Xl},
    {"everex", Vga_Chip::Everex},
    {"trident", Vga_Chip::Trident},
};

}  // namespace

// Starts from the default configuration, so the Everex BIOS id departs from its default for that
// chip alone.
Vga_Machine_Config Machine_With(Vga_Chip chip, uint32_t kilobytes) {
    Vga_Machine_Config config;
    config.Chip = chip;
    config.Memory_Kilobytes = kilobytes;
    if (chip == Vga_Chip::Everex) config.Everex_Bios_Id = 0x6730;
    return config;
}

std::string Machine_Names() {
    std::string names;
    for (const Named_Chip& named : Chip_Names) {
        if (!names.empty()) names += ' ';
        names += named.Name;
    }
    return names;
}

// Applies the words to config from left to right, so a later adapter or memory size replaces an
// earlier one. On an unknown word it returns false, and the words before it stay applied. Empty
// text succeeds and changes nothing.
bool Parse_Machine_Description(const std::string& text, Vga_Machine_Config& config,
                               std::string& error) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(" ,\t", start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        // std::tolower is undefined for most negative values, which a plain char above 7Fh may
        // have, hence the unsigned cast.
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool known = false;
        for (const Named_Chip& named : Chip_Names) {
            if (word == named.Name) {
                // Just the chip and its BIOS id are copied, so memory, hicolour and vesa words
                // keep their effect wherever the adapter name stands.
                const Vga_Machine_Config chip = Machine_With(named.Chip, config.Memory_Kilobytes);
                config.Chip = chip.Chip;
                config.Everex_Bios_Id = chip.Everex_Bios_Id;
                known = true;
            }
        }
        if (word == "hicolour") config.High_Colour_Dac = known = true;
        if (word == "no-hicolour") {
            config.High_Colour_Dac = false;
            known = true;
        }
        if (word == "vesa") config.Vesa_Bios = known = true;
        // At most five digits and a unit get through, so std::stoul cannot overflow: even 99999m
        // gives 102398976 kilobytes.
        if (!known && word.size() >= 2 && word.size() <= 6) {
            const char unit = word.back();
            const std::string digits = word.substr(0, word.size() - 1);
            if ((unit == 'k' || unit == 'm') &&
                digits.find_first_not_of("0123456789") == std::string::npos) {
                const unsigned long number = std::stoul(digits);
                const unsigned long kilobytes = unit == 'm' ? number * 1024 : number;
                // 1m becomes 1024 and passes; 32k is too small and ends as an unknown word.
                if (kilobytes >= 64 && kilobytes <= 16384) {
                    config.Memory_Kilobytes = static_cast<uint32_t>(kilobytes);
                    known = true;
                }
            }
        }
        if (!known) {
            error = "unknown word '" + word + "' (adapters: " + Machine_Names() +
                    "; memory such as 512k or 1m, 64k to 16m; hicolour, no-hicolour, vesa)";
            return false;
        }
    }
    return true;
}
