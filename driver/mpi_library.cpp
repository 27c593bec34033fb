#if HALVO_MPI

#include "driver/mpi_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace {

// Set once, by Load_Mpi, before any thread is started; only read after that.
Mpi_Library loaded_mpi;

}  // namespace

const Mpi_Library& Mpi() {
    return loaded_mpi;
}

// Its components are loaded by it later and need its names, hence RTLD_GLOBAL.
bool Load_Mpi(std::string& failure) {
    Mpi_Library& mpi = loaded_mpi;
    void* library = dlopen(HALVO_MPI_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        failure = reason != nullptr ? reason : HALVO_MPI_LIBRARY;
        return false;
    }
    bool found = true;
    auto find = [&](const char* name) {
        void* address = dlsym(library, name);
        if (address == nullptr && found) {
            found = false;
            failure = std::string(HALVO_MPI_LIBRARY) + ": no " + name;
        }
        return address;
    };
    auto call = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(find(name));
    };
    call(mpi.Init_Thread, "MPI_Init_thread");
    call(mpi.Finalize, "MPI_Finalize");
    call(mpi.Comm_Set_Errhandler, "MPI_Comm_set_errhandler");
    call(mpi.Comm_Rank, "MPI_Comm_rank");
    call(mpi.Comm_Size, "MPI_Comm_size");
    call(mpi.Bcast, "MPI_Bcast");
    call(mpi.Send, "MPI_Send");
    call(mpi.Isend, "MPI_Isend");
    call(mpi.Irecv, "MPI_Irecv");
    call(mpi.Iprobe, "MPI_Iprobe");
    call(mpi.Test, "MPI_Test");
    call(mpi.Get_Count, "MPI_Get_count");
    // Open MPI's predefined handles are the addresses of these objects (as its header's macros
    // take them).
    mpi.World = static_cast<MPI_Comm>(find("ompi_mpi_comm_world"));
    mpi.Byte = static_cast<MPI_Datatype>(find("ompi_mpi_byte"));
    mpi.Int32 = static_cast<MPI_Datatype>(find("ompi_mpi_int32_t"));
    mpi.Char = static_cast<MPI_Datatype>(find("ompi_mpi_char"));
    mpi.Errors_Return = static_cast<MPI_Errhandler>(find("ompi_mpi_errors_return"));
    return found;
}

#endif
