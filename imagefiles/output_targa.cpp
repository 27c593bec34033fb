// The Targa format: an uncompressed 24-bit true-colour image, first line at the top, each pixel
// stored blue, green, red. The file holds no line numbers, so lines read back are counted.

#include "imagefiles/output_common.h"
#include "imagefiles/output_formats.h"

namespace {

constexpr long TARGA_HEADER_SIZE = 18;
constexpr uint8_t TARGA_TRUE_COLOUR = 2;  // uncompressed, no colour map
constexpr uint8_t TARGA_PIXEL_BITS = 24;
constexpr uint8_t TARGA_TOP_FIRST = 0x20;  // image descriptor: the first line stored is the top

// The y origin records where the picture started (the handle's Start_Line); reading back numbers
// the lines from it.
void Fill_Header(uint8_t* header, const Output_Handle& handle) {
    for (long i = 0; i < TARGA_HEADER_SIZE; ++i) header[i] = 0;
    header[2] = TARGA_TRUE_COLOUR;
    Put_Word(header + 10, handle.Start_Line);
    Put_Word(header + 12, handle.Width);
    Put_Word(header + 14, handle.Height);
    header[16] = TARGA_PIXEL_BITS;
    header[17] = TARGA_TOP_FIRST;
}

// A header this family writes: true colour without identification or colour map, 24 bits a
// pixel, top line first, x origin 0, a size of at least one pixel and a y origin (where the
// picture started) from 0 to the height.
bool Is_Our_Header(const uint8_t* header) {
    uint8_t expected[TARGA_HEADER_SIZE] = {0, 0, TARGA_TRUE_COLOUR};
    expected[16] = TARGA_PIXEL_BITS;
    expected[17] = TARGA_TOP_FIRST;
    for (long i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17})
        if (header[i] != expected[i]) return false;
    const int16_t start = Get_Word(header + 10);
    const int16_t width = Get_Word(header + 12), height = Get_Word(header + 14);
    return width > 0 && height > 0 && start >= 0 && start <= height;
}

// Reading takes the size and the y origin from the header, and refuses a file whose header is
// not one of ours or which holds more than the lines from the y origin to the bottom (the last
// possibly cut short).
int Targa_Open_Output(Output_Handle* handle, const std::string& name, int16_t& width,
                      int16_t& height, int16_t buffer_size, int16_t mode) {
    handle->Name = &name;
    handle->Mode = mode;
    if (Access_For(mode) == nullptr) return OPEN_DONE;
    handle->Line_Counter = 0;
    std::FILE* file = Open_Single_File(*handle, name, buffer_size, mode);
    if (file == nullptr) return OPEN_FAILED;
    uint8_t header[TARGA_HEADER_SIZE];
    int result = OPEN_DONE;
    if (mode == OPEN_READ) {
        if (Read_Bytes(file, header, sizeof header) != sizeof header) {
            handle->Failure = name + ": the file ends inside its header";
            result = OPEN_FAILED;
        } else if (!Is_Our_Header(header)) {
            result = OPEN_NOT_OURS;
        } else {
            const int16_t start = Get_Word(header + 10);
            const long line_bytes = 3L * Get_Word(header + 12);
            const long length = File_Length(file);  // -1, never too long, unless on disk
            if (length > TARGA_HEADER_SIZE + (Get_Word(header + 14) - start) * line_bytes) {
                result = OPEN_NOT_OURS;
            } else {
                handle->Width = width = Get_Word(header + 12);
                handle->Height = height = Get_Word(header + 14);
                handle->Start_Line = start;
            }
        }
    } else if (mode == OPEN_WRITE) {
        handle->Width = width;
        handle->Height = height;
        Fill_Header(header, *handle);
        if (!Write_Bytes(file, header, sizeof header, buffer_size == 0, handle->Failure, name)) {
            result = OPEN_FAILED;
        }
    }
    if (result != OPEN_DONE) Close_Single_File(handle);
    return result;
}

// With SSE2 a pixel's components go two at a time (red with green, blue with alpha, which is
// converted and dropped): the packed product, maximum, minimum and truncation are
// Component_Byte's scalar ones lane by lane, so every byte is the one it gives.
void Targa_Encode_Line(const Colour* line, size_t width, int, std::vector<uint8_t>& encoded) {
    encoded.resize(3 * width);
    uint8_t* bytes = encoded.data();
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(255.0);
    const auto to_bytes = [&](const double* two) {
        const __m128d scaled = _mm_mul_pd(_mm_loadu_pd(two), scale);
        return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(scaled, _mm_setzero_pd()), scale));
    };
    for (size_t x = 0; x < width; ++x) {
        const __m128i red_green = to_bytes(&line[x].red);
        const __m128i blue_alpha = to_bytes(&line[x].blue);
        bytes[3 * x] = static_cast<uint8_t>(_mm_cvtsi128_si32(blue_alpha));
        bytes[3 * x + 1] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(red_green, 4)));
        bytes[3 * x + 2] = static_cast<uint8_t>(_mm_cvtsi128_si32(red_green));
    }
#else
    for (size_t x = 0; x < width; ++x) {
        bytes[3 * x] = Component_Byte(line[x].blue);
        bytes[3 * x + 1] = Component_Byte(line[x].green);
        bytes[3 * x + 2] = Component_Byte(line[x].red);
    }
#endif
}

bool Targa_Write_Encoded(Output_Handle* handle, const uint8_t* bytes, size_t size, int) {
    return Write_Bytes(handle->File, bytes, size, handle->Buffer_Size == 0, handle->Failure,
                       Name_Of(*handle));
}

// Lines are numbered in the order read from the line the picture started at, as its header's y
// origin records, so a picture started part-way down resumes where it stopped. The line is changed
// only when it was whole. At the end of the data the length of the whole lines is noted, for an
// append to go on from there. A picture of no width has no line that could be told from the end of
// the data.
int Targa_Read_Line(Output_Handle* handle, Colour* line, int& line_number) {
    size_t width = Pixel_Count(*handle);
    if (width == 0) return 0;
    const size_t size = 3 * width;
    uint8_t* bytes = Line_Bytes(*handle, size);
    size_t got = Read_Bytes(handle->File, bytes, size);
    if (got < size) {
        handle->Complete_Length =
            TARGA_HEADER_SIZE + handle->Line_Counter * static_cast<long>(size);
        return got == 0 ? 0 : -1;
    }
    for (size_t x = 0; x < width; ++x) {
        line[x].blue = Byte_Component(bytes[3 * x]);
        line[x].green = Byte_Component(bytes[3 * x + 1]);
        line[x].red = Byte_Component(bytes[3 * x + 2]);
    }
    line_number = handle->Start_Line + handle->Line_Counter++;
    return 1;
}

}  // namespace

const Output_Methods Targa_Methods = {
    Format_Default_Name, Targa_Open_Output, Write_By_Encoding,   Targa_Read_Line,
    Close_Single_File,   Targa_Encode_Line, Targa_Write_Encoded, true,
};

Output_Handle* Create_Targa_Handle(int16_t start_line) {
    Output_Handle* handle = New_Output_Handle(Targa_Methods);
    if (handle != nullptr) handle->Start_Line = start_line;
    return handle;
}
