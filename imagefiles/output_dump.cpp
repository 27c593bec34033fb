// The dump format: a 4-byte header (width, height), then one record per line: its line number
// (2 bytes), then width bytes of red, width of green and width of blue. The stored numbers let a
// resumed trace go on from the line the file actually reached.

#include <vector>

#include "imagefiles/output_common.h"

namespace {

constexpr long DUMP_HEADER_SIZE = 4;

size_t Record_Size(const Output_Handle& handle) {
    return 2 + 3 * Pixel_Count(handle);
}

const char* Dump_Default_Name(Output_Handle*) {
    return "data.dis";
}

// Reading takes the picture size from the header; writing records the caller's.
int Dump_Open_Output(Output_Handle* handle, const std::string& name, int16_t& width,
                     int16_t& height, int16_t buffer_size, int16_t mode) {
    handle->Name = &name;
    handle->Mode = mode;
    if (Access_For(mode) == nullptr) return 1;
    handle->Line_Counter = 0;
    std::FILE* file = Open_Single_File(*handle, name, buffer_size, mode);
    if (file == nullptr) return 0;
    uint8_t header[DUMP_HEADER_SIZE];
    bool ready = true;
    if (mode == OPEN_READ) {
        // A size over 32767, negative in its signed field, is no picture this program makes.
        ready = Read_Bytes(file, header, sizeof header) == sizeof header && Get_Word(header) >= 0 &&
                Get_Word(header + 2) >= 0;
        if (ready) {
            handle->Width = width = Get_Word(header);
            handle->Height = height = Get_Word(header + 2);
        }
    } else if (mode == OPEN_WRITE) {
        handle->Width = width;
        handle->Height = height;
        Put_Word(header, width);
        Put_Word(header + 2, height);
        ready = Write_Bytes(file, header, sizeof header, buffer_size == 0);
    }
    if (!ready) Close_Single_File(handle);
    return ready ? 1 : 0;
}

bool Dump_Write_Line(Output_Handle* handle, const Colour* line, int line_number) {
    size_t width = Pixel_Count(*handle);
    std::vector<uint8_t> record(Record_Size(*handle));
    Put_Word(record.data(), line_number);
    for (size_t x = 0; x < width; ++x) {
        record[2 + x] = Component_Byte(line[x].red);
        record[2 + width + x] = Component_Byte(line[x].green);
        record[2 + 2 * width + x] = Component_Byte(line[x].blue);
    }
    return Write_Bytes(handle->File, record.data(), record.size(), handle->Buffer_Size == 0);
}

// The line is changed only when its whole record was there. At the end of the data the length
// of the whole records is noted, for an append to go on from there.
int Dump_Read_Line(Output_Handle* handle, Colour* line, int& line_number) {
    size_t width = Pixel_Count(*handle);
    std::vector<uint8_t> record(Record_Size(*handle));
    size_t got = Read_Bytes(handle->File, record.data(), record.size());
    if (got < record.size()) {
        handle->Complete_Length =
            DUMP_HEADER_SIZE + handle->Line_Counter * static_cast<long>(record.size());
        return got == 0 ? 0 : -1;
    }
    line_number = Get_Word(record.data());
    for (size_t x = 0; x < width; ++x) {
        line[x].red = Byte_Component(record[2 + x]);
        line[x].green = Byte_Component(record[2 + width + x]);
        line[x].blue = Byte_Component(record[2 + 2 * width + x]);
    }
    ++handle->Line_Counter;
    return 1;
}

const Output_Methods Dump_Methods = {
    Dump_Default_Name, Dump_Open_Output, Dump_Write_Line, Dump_Read_Line, Close_Single_File,
};

}  // namespace

Output_Handle* Create_Dump_Handle() {
    return New_Output_Handle(Dump_Methods);
}
