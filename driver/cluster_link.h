#pragma once
// The calls of the conversation between the processes of a render (driver/cluster_wire.h says
// what is said). Nobody blocks in MPI, whose blocking calls keep a core busy while they wait:
// process 0 polls for messages and receives every one on its way at once, so that it sees a stop
// by mpirun while it waits and one long message does not hold up the others; the others send
// without waiting for a message to go and look for their orders between their lines, napping
// when there is nothing to do, so that a process with nothing to do costs no core. Only the
// files of a build with MPI include this.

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

// Naps that grow while nothing happens, from a few tens of microseconds (a message is usually a
// moment away) to at most the longest given (a process with nothing to do then wakes rarely).
class Naps {
  public:
    explicit Naps(long longest_microseconds) : longest_(longest_microseconds) {}
    void Take();
    // Something happened: the next nap is short again.
    void Reset() { next_ = SHORTEST; }

  private:
    static constexpr long SHORTEST = 50;
    const long longest_;
    long next_ = SHORTEST;
};

// From now on SIGTERM, which is how mpirun ends the processes of a run in which one died, is
// seen by Check_Stop instead of ending the process.
void Catch_Stop_Signal();

// What every process knows of the run; on process 0 also the messages on their way to it.
class Cluster_Link {
  public:
    Cluster_Link(int rank, int size)
        : Rank(rank),
          Size(size),
          Threads(static_cast<size_t>(size), 1),
          held_up_(static_cast<size_t>(size), 0) {}

    const int Rank, Size;
    // Process 0: the threads each process traces with.
    std::vector<int> Threads;
    // A process stopped: nothing more is said through MPI, and the run ends without leaving it.
    bool Broken = false;
    // The first line not yet in the file (as far as a stop would leave it).
    int File_End = 0;
    // What of its pixels each line brings to process 0 (a Line_Form).
    Line_Form Form = LINE_COLOURS;
    // Antialiased: every process traces ahead the refinements of its lines, which come with them.
    bool Refine = false;

    // Process 0: the next message that has come whole, each process's in the order it sent them
    // (the bytes the message held before are kept for one to come); false when none has. Every
    // message on its way is being received meanwhile. A failing MPI call means a process is gone.
    bool Receive(Message& message);
    void Send_Order(int process, Order order);
    // Whether mpirun has asked this process to stop (SIGTERM, once a process of the run died).
    static bool Stop_Asked();
    // Ends the run when mpirun has asked this process to stop.
    void Check_Stop() {
        if (Stop_Asked()) throw Stopped();
    }
    // Process 0: hears messages (handed to done, which says whether the message was the one
    // awaited from its process) until every other process has sent the one awaited.
    template <class Done>
    void Hear_Everyone(Done&& done);

  private:
    struct Incoming {
        int Source = 0;
        int Tag = 0;
        std::vector<char> Bytes;
        MPI_Request Request{};
        bool Whole = false;
    };

    // Starts receiving every message that has begun to come.
    void Start_Receiving();
    // A message on its way to a process that dies on the way never arrives: process 0 waits for
    // it with an eye on the stop signal.
    void Wait(MPI_Request& request);
    // The error that ends the run when a process is gone; the file holds the lines before
    // File_End.
    Fatal_Error Stopped();
    void Check(int result) {
        if (result != MPI_SUCCESS) throw Stopped();
    }

    std::vector<Incoming> incoming_;  // in the order they began to come
    std::vector<std::vector<char>> spare_bytes_;
    std::vector<char> held_up_;  // by process, while Receive looks: an earlier message still comes
};

// A process other than 0: process 0's orders, as they come. A failing MPI call (process 0 is
// gone) ends the process.
class Order_Inbox {
  public:
    // The next order, if it has come.
    bool Next(Order& order);
    // Waits, napping, for the next order.
    Order Wait();

  private:
    Order coming_;
    MPI_Request request_{};
    bool posted_ = false;
};

// A process other than 0: its messages to process 0 on their way. A message goes on only while
// MPI is called, so the process calls Busy between its lines until they are gone. A failing MPI
// call (process 0 is gone) ends the process.
class Outbox {
  public:
    // Sends the message; out is empty afterwards, ready for the next one.
    void Send(Packer& out, int tag);
    // Whether any message is still on its way.
    bool Busy();
    // Waits, napping, until every message has gone.
    void Flush();

  private:
    struct Sending {
        Packer Bytes;
        MPI_Request Request{};
    };
    std::vector<Sending> sending_;  // in the order sent
    std::vector<Packer> spare_;
};

template <class Done>
void Cluster_Link::Hear_Everyone(Done&& done) {
    std::vector<char> heard(static_cast<size_t>(Size), 0);
    int left = Size - 1;
    Naps naps(1000);
    Message message;
    while (left > 0) {
        if (!Receive(message)) {
            Check_Stop();
            naps.Take();
            continue;
        }
        naps.Reset();
        char& from = heard[static_cast<size_t>(message.Source)];
        if (done(message) && from == 0) {
            from = 1;
            left -= 1;
        }
    }
}
