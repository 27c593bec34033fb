#if HALVO_MPI

#include "driver/cluster_link.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace {

// Set by SIGTERM. A signal handler can only reach a flag of this kind; the waits read it.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void On_Stop_Signal(int) {
    stop_signal = 1;
}

}  // namespace

void Nap(long microseconds) {
    const timespec pause{0, microseconds * 1000};
    nanosleep(&pause, nullptr);
}

void Catch_Stop_Signal() {
    std::signal(SIGTERM, On_Stop_Signal);
}

bool Cluster_Link::Stop_Asked() {
    return stop_signal != 0;
}

bool Cluster_Link::Receive(Message& message) {
    int flag = 0;
    MPI_Status status;
    Check(Mpi().Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, Mpi().World, &flag, &status));
    if (!flag) return false;
    int count = 0;
    Check(Mpi().Get_Count(&status, Mpi().Byte, &count));
    message.Source = status.MPI_SOURCE;
    message.Tag = status.MPI_TAG;
    message.Bytes.resize(static_cast<size_t>(count));
    MPI_Request request;
    Check(Mpi().Irecv(message.Bytes.data(), count, Mpi().Byte, message.Source, message.Tag,
                      Mpi().World, &request));
    Wait(request);
    if (message.Source <= 0 || message.Source >= Size) throw Damaged_Message();
    Waiting[static_cast<size_t>(message.Source)] = 1;
    return true;
}

void Cluster_Link::Send_Order(int process, Order order) {
    MPI_Request request;
    Check(Mpi().Isend(order.Words, ORDER_WORDS, Mpi().Int32, process, TAG_ORDER, Mpi().World,
                      &request));
    Wait(request);
    Waiting[static_cast<size_t>(process)] = 0;
}

void Cluster_Link::Wait(MPI_Request& request) {
    for (;;) {
        int done = 0;
        Check(Mpi().Test(&request, &done, MPI_STATUS_IGNORE));
        if (done) return;
        Check_Stop();
        Nap(20);
    }
}

Fatal_Error Cluster_Link::Stopped() {
    const int file_end = File_End;
    Broken = true;
    return Fatal_Error{Format_Text("\nA rendering process stopped; the file holds the lines "
                                   "before line %d. Resume with +c\n",
                                   file_end),
                       Message_Stream::Error, 1, true};
}

Order Wait_For_Order() {
    Order order;
    MPI_Request request;
    Mpi().Irecv(order.Words, ORDER_WORDS, Mpi().Int32, 0, TAG_ORDER, Mpi().World, &request);
    for (;;) {
        int done = 0;
        if (Mpi().Test(&request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) std::_Exit(1);
        if (done) return order;
        Nap(200);
    }
}

void Send_To_Process_Zero(const Packer& out, int tag) {
    if (Mpi().Send(out.Bytes().data(), static_cast<int>(out.Size()), Mpi().Byte, 0, tag,
                   Mpi().World) != MPI_SUCCESS) {
        std::_Exit(1);
    }
}

#endif
