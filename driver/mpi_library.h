#pragma once
// Open MPI, loaded only by a run that mpirun started with other processes: linked in, its dozen
// libraries would be loaded and started by every run, which took longer (a millisecond) than
// some renders. The calls and the predefined handles used, found by name once loaded. Only the
// files of a build with MPI include this.

#include <string>

// Only the C interface, whose calls are looked up when the library is loaded.
#define OMPI_SKIP_MPICXX 1
#include <mpi.h>

struct Mpi_Library {
    decltype(&MPI_Init_thread) Init_Thread = nullptr;
    decltype(&MPI_Finalize) Finalize = nullptr;
    decltype(&MPI_Comm_set_errhandler) Comm_Set_Errhandler = nullptr;
    decltype(&MPI_Comm_rank) Comm_Rank = nullptr;
    decltype(&MPI_Comm_size) Comm_Size = nullptr;
    decltype(&MPI_Bcast) Bcast = nullptr;
    decltype(&MPI_Send) Send = nullptr;
    decltype(&MPI_Isend) Isend = nullptr;
    decltype(&MPI_Irecv) Irecv = nullptr;
    decltype(&MPI_Iprobe) Iprobe = nullptr;
    decltype(&MPI_Test) Test = nullptr;
    decltype(&MPI_Get_count) Get_Count = nullptr;
    MPI_Comm World = nullptr;
    MPI_Datatype Byte = nullptr, Int32 = nullptr, Char = nullptr;
    MPI_Errhandler Errors_Return = nullptr;
};

// Loads the library the build found, with every name it must have, once, before any thread is
// started; false (and why) when it cannot be loaded.
bool Load_Mpi(std::string& failure);
// The library loaded; only after Load_Mpi succeeded.
const Mpi_Library& Mpi();
