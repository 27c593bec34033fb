// Opening the screen (adapter, mode, palette, scale and centring), plotting a pixel, closing.

#include "display/vga_display.h"

#include "base/fatal_error.h"
#include "display/adapter_detection.h"
#include "display/palettes.h"
#include "display/vga_platform.h"
#include "display/video_modes.h"

namespace {

// Opens a screen for a picture and then turns each picture pixel into a write to video memory.
// Open settles the adapter, mode, colours, scales and offsets and keeps them in state_, which Plot
// reads for each pixel, so Open must run first. When a picture is larger than the mode, Plot drops
// lines and columns by comparing with the last ones it kept, so pixels must arrive line by line
// from the top, each line starting at x = 0. High-colour pixels on adapters other than the ATI XL
// go through Plot_High_Colour. Close returns to text mode.
constexpr long PAUSE_SECONDS = 5;

}  // namespace

void Vga_Display::Open(int16_t width, int16_t height, const Display_Settings& settings) {
    Display_State& s = state_;
    s = Display_State{};
    s.Settings = settings;
    s.Current_Screen_Y = -1;
    s.Image_Width = width;
    s.Image_Height = height;
    const char palette = settings.Palette_Option;

    char letter = settings.Display_Type;
    bool pause = false;
    if (letter == '?') {
        letter = '0';
        pause = true;
    }
    const bool from_letter = letter != '0';
    if (from_letter) {
        // The option character counts up from '0': '4' gives type 4. The detection message below
        // makes the reverse conversion.
        s.Adapter_Type = static_cast<int16_t>(letter - '0');
    } else {
        s.Adapter_Type = Detect_Adapter(s, platform_);
        std::string message =
            Format_Text("Display detected: (%c) %s Adapter",
                        static_cast<char>(s.Adapter_Type + '0'), Adapter_Name(s.Adapter_Type));
        if (s.Adapter_Type < ADAPTER_FIRST_OTHER) {
            message += Format_Text(", with %s 512K RAM\n", s.Has_512K ? ">=" : "<");
        }
        platform_.Message(message);
        if (pause) {
            // Time to read the message before the mode hides it.
            const long until = platform_.Clock_Seconds() + PAUSE_SECONDS;
            while (platform_.Clock_Seconds() < until) platform_.Wait_A_Moment();
        }
        // Reached only after detection: an adapter named by its letter keeps its type whatever
        // memory it has.
        if (!s.Has_512K) s.Adapter_Type = ADAPTER_SIMULATED_SVGA;
    }

    if (s.Adapter_Type < ADAPTER_FIRST_OTHER) {
        // The Vega's own modes are not used: it gets the mode built on mode 13h.
        if (s.Adapter_Type == ADAPTER_VIDEO_7_VEGA) s.Adapter_Type = ADAPTER_SIMULATED_SVGA;
        // A picture that fits 320 x 200 takes the standard mode unless SVGA is forced; one of 321
        // x 200 does not. High colour is left out because the standard path in Plot writes
        // one-byte palette indices.
        if (!settings.Force_SVGA_Given && height <= 200 && width <= 320 && palette != 'H') {
            s.Adapter_Type = ADAPTER_STANDARD_VGA;
        }
        if (palette == 'H') {
            // The converter is asked before Set_Mode runs, so a refusal ends the run without the
            // picture's mode having been set.
            Bios_Registers answer = Call_Bios(platform_, 0x10F1);
            if (!(answer.AL() == 0x10 && answer.BL() != 0)) {
                throw Fatal("Error - High Color Palette Option Unavailable\n",
                            Message_Stream::Output);
            }
        }
    }

    Choose_Mode(s, platform_, width, height, from_letter);
    // The types from ADAPTER_FIRST_OTHER on get no mode, palette or scales; Plot and Close make
    // the same test and do nothing for them.
    if (s.Adapter_Type >= ADAPTER_FIRST_OTHER) return;
    Set_Mode(s, platform_);

    if (palette == 'H' &&
        (s.Adapter_Type == ADAPTER_TSENG_4000 || s.Adapter_Type == ADAPTER_VESA)) {
        // Call 10F0h takes only the low byte of the mode in BL, so VESA mode 101h is passed as
        // 01h. The VESA number comes from Vesa_Mode, not from Mode.AX.
        const uint16_t mode = s.Adapter_Type == ADAPTER_VESA ? s.Vesa_Mode : s.Mode.AX;
        const uint8_t low = static_cast<uint8_t>(mode == 0x0078 ? 0x2F : mode & 0xFF);
        Call_Bios(platform_, 0x10F0, low);
    }
    // This has to follow Set_Mode, since a mode set reloads the colour registers. The ATI XL and
    // high colour store colours as words and need no palette.
    if (s.Adapter_Type != ADAPTER_ATI_XL && palette != 'H') Build_Palette(platform_, palette);
    if (s.Adapter_Type == ADAPTER_CHIPS) {
        // The order counts: the two writes to 46E8h differ only in bit 4, and the write to 103h
        // comes while that bit is set. The last write leaves index 10h selected at 3D6h.
        platform_.Port_Out_Word(0x46E8, 0x001E);
        platform_.Port_Out_Word(0x103, 0x0080);
        platform_.Port_Out_Word(0x46E8, 0x000E);
        platform_.Port_Out(0x3D6, 0x10);
    }

    // Picture size over mode size, in floating point: 960 lines in a 480-line mode give 2.0. Plot
    // divides by a scale only when the picture is the larger in that direction.
    s.Y_Scale = static_cast<double>(height) / s.Mode_Height;
    s.X_Scale = static_cast<double>(width) / s.Mode_Width;
    if (s.Adapter_Type == ADAPTER_STANDARD_VGA) {
        if (height < 200 || width < 320) {
            // Half the screen less half the picture: a width of 200 gives 160 - 100 = 60 blank
            // columns on the left. Plot adds the offsets only when centring was asked for.
            s.X_Offset = static_cast<int16_t>(160 - width / 2);
            s.Y_Offset = static_cast<int16_t>(100 - height / 2);
        }
    } else if (height < s.Mode_Height || width < s.Mode_Width) {
        s.X_Offset = static_cast<int16_t>(s.Mode_Width / 2 - width / 2);
        s.Y_Offset = static_cast<int16_t>(s.Mode_Height / 2 - height / 2);
    }
    // A picture without pixels has no outline (the corner plot would land beside it).
    if (settings.Box_Given && width > 0 && height > 0) {
        Draw_Box(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
        // The box's plots are not in render order: without this, a picture taller than the mode
        // would have every line dropped as lying above the box's last line.
        s.Current_Screen_Y = -1;
    }
}

void Vga_Display::Plot(int16_t x_in, int16_t y_in, uint8_t red, uint8_t green, uint8_t blue) {
    Display_State& s = state_;
    // Not a VGA: nothing was prepared and nothing is drawn.
    if (s.Adapter_Type >= ADAPTER_FIRST_OTHER) return;
    int x = x_in, y = y_in;
    // A new line starts: its columns are compared afresh, and the last line kept becomes the one
    // to beat. Testing against Previous_Screen_Y, not Current_Screen_Y, lets the rest of a kept
    // line through after its first pixel has updated the latter.
    if (x == 0) {
        s.Last_Screen_X = -1;
        s.Previous_Screen_Y = s.Current_Screen_Y;
    }
    if (s.Settings.Center_Given) {
        x += s.X_Offset;
        y += s.Y_Offset;
    }
    if (s.Image_Height > s.Mode_Height) {
        y = static_cast<int>(y / s.Y_Scale);
        if (y <= s.Previous_Screen_Y) return;
        s.Current_Screen_Y = static_cast<int16_t>(y);
    }
    if (s.Image_Width > s.Mode_Width) {
        // At 800 columns in 640 the scale is 1.25: x = 0, 1, 2 become 0, 0, 1, so column 1 is
        // dropped.
        x = static_cast<int>(x / s.X_Scale);
        if (x <= s.Last_Screen_X) return;
        s.Last_Screen_X = static_cast<int16_t>(x);
    }
    // A pixel off the mode's screen (a centred picture wider than the mode, say) is dropped
    // rather than written onto another line or past the screen's memory.
    if (x < 0 || y < 0 || x >= s.Mode_Width || y >= s.Mode_Height) return;

    if (s.Adapter_Type == ADAPTER_ATI_XL) {
        // Pixels here are two bytes, so a 64 KB bank holds 32768 of them. The bank goes into bits
        // 1 to 4 of register B2h and the other bits are kept. Pixel (0, 100) is p = 64000: bank 1,
        // written as 2, at offset 62464.
        const uint32_t p = static_cast<uint32_t>(y) * 640 + static_cast<uint32_t>(x);
        const uint8_t old = Read_Register(platform_, 0x1CE, 0xB2);
        Write_Register(platform_, 0x1CE, 0xB2,
                       static_cast<uint8_t>((old & 0xE1) | ((p / 32768) * 2)));
        platform_.Window_Write_Word(static_cast<uint16_t>(2 * (p % 32768)),
                                    High_Colour_Word(red, green, blue));
        return;
    }
    if (s.Settings.Palette_Option == 'H') {
        Plot_High_Colour(static_cast<int16_t>(x), static_cast<int16_t>(y), red, green, blue);
        return;
    }
    const uint8_t c = Palette_Index(s.Settings.Palette_Option, red, green, blue);
    const uint32_t a =
        static_cast<uint32_t>(y) * static_cast<uint32_t>(s.Mode_Width) + static_cast<uint32_t>(x);
    if (s.Adapter_Type == ADAPTER_STANDARD_VGA) {
        platform_.Window_Write_Byte(static_cast<uint16_t>(a), c);
    } else if (s.Adapter_Type == ADAPTER_SIMULATED_SVGA) {
        // Four neighbouring pixels share one offset, each in its own plane, so the map mask must
        // be set before the byte is written. Pixel (321, 0) goes to plane 1 at offset 80.
        Write_Register(platform_, SEQUENCER, 0x02, static_cast<uint8_t>(1 << (x % 4)));
        platform_.Window_Write_Byte(static_cast<uint16_t>(a / 4), c);
    } else {
        const uint32_t bank = a / s.Bank_Step;
        const uint32_t offset = a % s.Bank_Step;
        if (offset > 0xFFFF) return;  // a granularity larger than the window
        // The bank is switched only when it changes. Current_Bank is stored first because Set_Bank
        // is given the state and no bank number.
        if (static_cast<int32_t>(bank) != s.Current_Bank) {
            s.Current_Bank = static_cast<int32_t>(bank);
            Set_Bank(s, platform_);
        }
        platform_.Window_Write_Byte(static_cast<uint16_t>(offset), c);
    }
}

void Vga_Display::Plot_High_Colour(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) {
    Display_State& s = state_;
    // Two bytes a pixel double the address: (0, 100) in a 640-wide mode is 128000, which with a
    // 65536-byte step is bank 1, offset 62464.
    const uint32_t a = 2 * (static_cast<uint32_t>(y) * static_cast<uint32_t>(s.Mode_Width) +
                            static_cast<uint32_t>(x));
    const uint32_t bank = a / s.Bank_Step;
    const uint32_t offset = a % s.Bank_Step;
    // The limit is FFFEh, not FFFFh, because the word also needs the byte after its offset.
    if (offset > 0xFFFE) return;
    if (static_cast<int32_t>(bank) != s.Current_Bank) {
        s.Current_Bank = static_cast<int32_t>(bank);
        if (s.Adapter_Type == ADAPTER_VESA) {
            Set_Bank(s, platform_);
        } else {
            platform_.Port_Out(0x3CD, static_cast<uint8_t>(bank));
        }
    }
    platform_.Window_Write_Word(static_cast<uint16_t>(offset), High_Colour_Word(red, green, blue));
}

// Both loops stop before x2 and y2, leaving the far corner to the last plot. A picture of one
// pixel skips the loops and gets only that plot.
void Vga_Display::Draw_Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    for (int x = x1; x < x2; ++x) {
        Plot(static_cast<int16_t>(x), y1, 255, 255, 255);
        Plot(static_cast<int16_t>(x), y2, 255, 255, 255);
    }
    for (int y = y1; y < y2; ++y) {
        Plot(x1, static_cast<int16_t>(y), 255, 255, 255);
        Plot(x2, static_cast<int16_t>(y), 255, 255, 255);
    }
    Plot(x2, y2, 255, 255, 255);
}

void Vga_Display::Close() {
    // Function 0 with mode 03h brings back 80-column text.
    if (state_.Adapter_Type < ADAPTER_FIRST_OTHER) Call_Bios(platform_, 0x0003);
}
