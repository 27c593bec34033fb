#pragma once
// The calls of the conversation between the processes of a render (driver/cluster_wire.h says
// what is said): process 0 polls for messages and sends orders, never blocking in MPI, so that it
// sees a stop by mpirun while it waits; the others send a message and wait for their order,
// napping between looks so that a process with nothing to do costs no core. Only the files of a
// build with MPI include this.

#include <algorithm>
#include <vector>

#include "base/fatal_error.h"
#include "driver/cluster_wire.h"
#include "driver/mpi_library.h"

struct Message {
    int Source = 0;
    int Tag = 0;
    std::vector<char> Bytes;
};

// A short pause between polls.
void Nap(long microseconds);

// From now on SIGTERM, which is how mpirun ends the processes of a run in which one died, is
// seen by Check_Stop instead of ending the process.
void Catch_Stop_Signal();

// What every process knows of the run; on process 0 also which process waits for an answer.
class Cluster_Link {
  public:
    Cluster_Link(int rank, int size)
        : Rank(rank),
          Size(size),
          Waiting(static_cast<size_t>(size), 0),
          Threads(static_cast<size_t>(size), 1) {}

    const int Rank, Size;
    // Process 0: the process has sent a message and waits for its order.
    std::vector<char> Waiting;
    // Process 0: the threads each process traces a band with.
    std::vector<int> Threads;
    // A process stopped: nothing more is said through MPI, and the run ends without leaving it.
    bool Broken = false;
    // The first line not yet in the file (as far as a stop would leave it).
    int File_End = 0;

    // Process 0: a message from any process, if one has come. A failing MPI call means a process
    // is gone.
    bool Receive(Message& message);
    void Send_Order(int process, Order order);
    // Whether mpirun has asked this process to stop (SIGTERM, once a process of the run died).
    static bool Stop_Asked();
    // Ends the run when mpirun has asked this process to stop.
    void Check_Stop() {
        if (Stop_Asked()) throw Stopped();
    }
    // Process 0: waits until every other process has a message waiting for its order (those
    // that arrive meanwhile are handed to heard).
    template <class Heard>
    void Hear_Everyone(Heard&& heard);

  private:
    // A message on its way to or from a process that dies on the way never arrives: process 0
    // waits for it with an eye on the stop signal.
    void Wait(MPI_Request& request);
    // The error that ends the run when a process is gone; the file holds the lines before
    // File_End.
    Fatal_Error Stopped();
    void Check(int result) {
        if (result != MPI_SUCCESS) throw Stopped();
    }
};

// A process other than 0: the order it waits for. A failing MPI call (process 0 is gone) ends
// the process.
Order Wait_For_Order();
// A process other than 0: sends the message to process 0, or ends the process.
void Send_To_Process_Zero(const Packer& out, int tag);

template <class Heard>
void Cluster_Link::Hear_Everyone(Heard&& heard) {
    for (;;) {
        Message message;
        bool busy = false;
        while (Receive(message)) {
            heard(message);
            busy = true;
        }
        if (std::all_of(Waiting.begin() + 1, Waiting.end(), [](char w) { return w != 0; })) return;
        Check_Stop();
        if (!busy) Nap(100);
    }
}
