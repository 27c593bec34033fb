// The dump format: a 4-byte header (width, height), then one record per line: its line number
// (2 bytes), then width bytes of red, width of green and width of blue. The stored numbers let a
// resumed trace go on from the line the file actually reached.

#include "imagefiles/output_common.h"
#include "imagefiles/output_formats.h"

namespace {

constexpr long DUMP_HEADER_SIZE = 4;

size_t Record_Size(const Output_Handle& handle) {
    return 2 + 3 * Pixel_Count(handle);
}

// True when the bytes after the header could be this family's writing of a picture of that
// height, in records of record_size bytes: whole records numbered one after another, each a line
// of the picture, then at most the start of one more record, whose number, as far as it goes, is
// the next line. A record cut short with none whole before it must be the line a resume starts
// at, first_line: the picture it began is the one being resumed. The stream is left just after
// the header.
// A text or a picture of another format taken for a dump has a size in its first four bytes, so
// it is told apart by its numbers: "my notes..." would be 31085 x 28192 with its first record
// numbered 29807 (the bytes "ot"), which is no line of it.
bool Records_Agree(std::FILE* file, long length, long record_size, int16_t height, int first_line) {
    int next = -1;  // the number the next record must carry; -1 before the first whole one
    for (long at = DUMP_HEADER_SIZE; at < length; at += record_size) {
        const bool whole = at + record_size <= length;
        const int wanted = next >= 0 ? next : whole ? -1 : first_line;
        if (wanted >= height) return false;
        uint8_t number[2];
        const size_t present = at + 2 <= length ? 2 : 1;
        if (std::fseek(file, at, SEEK_SET) != 0 || Read_Bytes(file, number, present) != present) {
            return false;
        }
        if (present == 1) {
            if (number[0] != (wanted & 0xFF)) return false;
            continue;
        }
        const int line = Get_Word(number);
        if (line < 0 || line >= height || (wanted >= 0 && line != wanted)) return false;
        next = line + 1;
    }
    return std::fseek(file, DUMP_HEADER_SIZE, SEEK_SET) == 0;
}

// Reading takes the picture size from the header, and refuses a file whose size gives no pixel,
// which holds more records than its height (the last possibly cut short), or whose records are
// not numbered as written. A file that ends inside its header fails to open. Writing records the
// caller's size.
int Dump_Open_Output(Output_Handle* handle, const std::string& name, int16_t& width,
                     int16_t& height, int16_t buffer_size, int16_t mode) {
    handle->Name = &name;
    handle->Mode = mode;
    if (Access_For(mode) == nullptr) return OPEN_DONE;
    handle->Line_Counter = 0;
    std::FILE* file = Open_Single_File(*handle, name, buffer_size, mode);
    if (file == nullptr) return OPEN_FAILED;
    uint8_t header[DUMP_HEADER_SIZE];
    int result = OPEN_DONE;
    if (mode == OPEN_READ) {
        if (Read_Bytes(file, header, sizeof header) != sizeof header) {
            handle->Failure = name + ": the file ends inside its header";
            result = OPEN_FAILED;
        } else {
            const int16_t file_width = Get_Word(header), file_height = Get_Word(header + 2);
            const long record_size = 2 + 3L * file_width;
            // Only a file on disk can be measured; anything else is taken as it comes.
            const long length = File_Length(file);
            const bool fits =
                file_width > 0 && file_height > 0 &&
                (length < 0 ||
                 (length <= DUMP_HEADER_SIZE + file_height * record_size &&
                  Records_Agree(file, length, record_size, file_height, handle->Start_Line)));
            if (fits) {
                handle->Width = width = file_width;
                handle->Height = height = file_height;
            } else {
                result = OPEN_NOT_OURS;
            }
        }
    } else if (mode == OPEN_WRITE) {
        handle->Width = width;
        handle->Height = height;
        Put_Word(header, width);
        Put_Word(header + 2, height);
        if (!Write_Bytes(file, header, sizeof header, buffer_size == 0, handle->Failure, name)) {
            result = OPEN_FAILED;
        }
    }
    if (result != OPEN_DONE) Close_Single_File(handle);
    return result;
}

void Dump_Encode_Line(const Colour* line, size_t width, int line_number,
                      std::vector<uint8_t>& encoded) {
    encoded.resize(2 + 3 * width);
    uint8_t* record = encoded.data();
    Put_Word(record, line_number);
    for (size_t x = 0; x < width; ++x) {
        record[2 + x] = Component_Byte(line[x].red);
        record[2 + width + x] = Component_Byte(line[x].green);
        record[2 + 2 * width + x] = Component_Byte(line[x].blue);
    }
}

bool Dump_Write_Encoded(Output_Handle* handle, const uint8_t* record, size_t size, int) {
    return Write_Bytes(handle->File, record, size, handle->Buffer_Size == 0, handle->Failure,
                       Name_Of(*handle));
}

// The line is changed only when its whole record was there. At the end of the data the length
// of the whole records is noted, for an append to go on from there.
int Dump_Read_Line(Output_Handle* handle, Colour* line, int& line_number) {
    const size_t width = Pixel_Count(*handle);
    const size_t size = Record_Size(*handle);
    uint8_t* record = Line_Bytes(*handle, size);
    size_t got = Read_Bytes(handle->File, record, size);
    if (got < size) {
        handle->Complete_Length = DUMP_HEADER_SIZE + handle->Line_Counter * static_cast<long>(size);
        return got == 0 ? 0 : -1;
    }
    line_number = Get_Word(record);
    for (size_t x = 0; x < width; ++x) {
        line[x].red = Byte_Component(record[2 + x]);
        line[x].green = Byte_Component(record[2 + width + x]);
        line[x].blue = Byte_Component(record[2 + 2 * width + x]);
    }
    ++handle->Line_Counter;
    return 1;
}

}  // namespace

const Output_Methods Dump_Methods = {
    Format_Default_Name, Dump_Open_Output, Write_By_Encoding,  Dump_Read_Line,
    Close_Single_File,   Dump_Encode_Line, Dump_Write_Encoded, true,
};

Output_Handle* Create_Dump_Handle(int16_t start_line) {
    Output_Handle* handle = New_Output_Handle(Dump_Methods);
    if (handle != nullptr) handle->Start_Line = start_line;
    return handle;
}
