// Streams, buffers and file lengths shared by the output families.

#include "imagefiles/output_common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

const char* Access_For(int16_t mode) {
    switch (mode) {
        case OPEN_READ:
            return "rb";
        case OPEN_WRITE:
            return "wb";
        case OPEN_APPEND:
            return "ab";
        default:
            return nullptr;
    }
}

std::string System_Failure(const std::string& path, int error_number) {
    return path + ": " + std::strerror(error_number);
}

void Note_Failure(const std::string& path, const char* suffix, std::string& failure) {
    // A failed call that left no error number (a count of bytes short of the one asked for) is
    // still a failure of the device.
    const int error_number = errno != 0 ? errno : EIO;
    if (failure.empty()) failure = System_Failure(path + suffix, error_number);
}

std::FILE* Open_Stream(const std::string& path, const char* access, int16_t buffer_size,
                       char*& buffer, std::string& failure) {
    buffer = nullptr;
    // A negative size is a byte count too large for the option's field: no buffer can have it.
    if (buffer_size < 0) return nullptr;
    if (buffer_size > 0) {
        buffer = new (std::nothrow) char[static_cast<size_t>(buffer_size)];
        if (buffer == nullptr) {
            failure = System_Failure(path, ENOMEM);
            return nullptr;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), access);
    if (file == nullptr) failure = System_Failure(path, errno);
    // A directory opens for reading (and reads as nothing), so it would pass for a file cut
    // short before its header.
    struct stat status;
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        failure = System_Failure(path, EISDIR);
        std::fclose(file);
        file = nullptr;
    }
    bool buffered = file != nullptr &&
                    (buffer == nullptr ||
                     std::setvbuf(file, buffer, _IOFBF, static_cast<size_t>(buffer_size)) == 0);
    if (!buffered) {
        if (file != nullptr) std::fclose(file);
        delete[] buffer;
        buffer = nullptr;
        return nullptr;
    }
    return file;
}

bool Close_Stream(std::FILE*& file, char*& buffer, std::string& failure, const std::string& path,
                  const char* suffix) {
    bool closed = true;
    if (file != nullptr) {
        closed = !std::ferror(file);
        errno = 0;
        closed = std::fclose(file) == 0 && closed;
        if (!closed) Note_Failure(path, suffix, failure);
    }
    file = nullptr;
    // The stream uses the buffer until it is closed, so it goes only now.
    delete[] buffer;
    buffer = nullptr;
    return closed;
}

long File_Length(std::FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<long>(status.st_size);
}

bool Write_Bytes(std::FILE* file, const uint8_t* bytes, size_t count, bool commit,
                 std::string& failure, const std::string& path, const char* suffix) {
    if (file == nullptr) return false;
    errno = 0;
    // An empty line writes nothing (and its bytes may be no array at all). A flush hands the
    // bytes to the system, which is all a later reader of the file needs; closing and re-opening
    // the file would add nothing to that.
    const bool written = (count == 0 || std::fwrite(bytes, 1, count, file) == count) &&
                         (!commit || std::fflush(file) == 0) && !std::ferror(file);
    if (!written) Note_Failure(path, suffix, failure);
    return written;
}

size_t Read_Bytes(std::FILE* file, uint8_t* bytes, size_t count) {
    if (file == nullptr || count == 0) return 0;
    return std::fread(bytes, 1, count, file);
}

bool Cut_To_Length(const std::string& path, long length, std::string& failure) {
    if (length < 0) return true;
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    // A file that cannot be measured is left to the open that follows to accept or refuse.
    if (error || size <= static_cast<std::uintmax_t>(length)) return true;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length), error);
    if (error) failure = System_Failure(path, error.value());
    return !error;
}

std::FILE* Open_Single_File(Output_Handle& handle, const std::string& name, int16_t buffer_size,
                            int16_t mode) {
    handle.Buffer_Size = buffer_size;
    handle.Failure.clear();
    bool cut = mode != OPEN_APPEND || Cut_To_Length(name, handle.Complete_Length, handle.Failure);
    handle.Complete_Length = -1;
    if (!cut) return nullptr;
    handle.File = Open_Stream(name, Access_For(mode), buffer_size, handle.Buffer, handle.Failure);
    return handle.File;
}

bool Close_Single_File(Output_Handle* handle) {
    return Close_Stream(handle->File, handle->Buffer, handle->Failure, Name_Of(*handle));
}

bool Write_By_Encoding(Output_Handle* handle, const Colour* line, int line_number) {
    Encode_Line(handle, line, Pixel_Count(*handle), line_number, handle->Line_Bytes);
    return Write_Encoded(handle, handle->Line_Bytes.data(), handle->Line_Bytes.size(), line_number);
}

void Free_Output_Handle(Output_Handle* handle) {
    if (handle == nullptr) return;
    Close_Output(handle);
    delete handle;
}
