#ifndef PRINTJOBTHREAD_H
#define PRINTJOBTHREAD_H

// The thread a job to the print service runs on. Every libcups call of a
// job (connecting, creating it, writing its pages, finishing and
// cancelling it) runs here, one after the other in the order posted, so a
// scheduler or printer that stops answering holds up this thread, never
// the GUI thread. The GUI thread waits for a step only while the thread
// makes progress: waitFor() gives up once a call into the print service
// has been blocked for its stall bound. A thread left blocked is
// abandoned, not waited for, when its owner goes: it ends by itself when
// the call returns (each has a timeout) and touches nothing of its owner.

#include <QtGlobal>

#include <functional>
#include <memory>

class PrintJobThread
{
    struct State;

public:
    // Handed to each step: marks its calls into the print service, for the
    // stall bound. Valid while the step runs.
    class ServiceCalls
    {
    public:
        void begin();
        void end();

    private:
        friend class PrintJobThread;
        explicit ServiceCalls(State *state) : state(state) {}
        State *state;
    };

    PrintJobThread();
    ~PrintJobThread();

    // Runs work on the thread after what was posted before.
    void post(std::function<void(ServiceCalls &)> work);

    // Waits until done() is true (done reads what the steps publish under
    // their own lock), or until a call into the print service has been
    // blocked for stallMs of this wait, or until limitMs passed (-1: no
    // limit). True when done.
    bool waitFor(const std::function<bool()> &done, int stallMs, int limitMs = -1);

private:
    std::shared_ptr<State> state;
};

#endif // PRINTJOBTHREAD_H
