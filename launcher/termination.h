#ifndef TERMINATION_H
#define TERMINATION_H

class QWidget;

// A device shutdown (SIGTERM, SIGINT, SIGHUP) ends the run the same way as
// the close control: through the window's close handling, with the
// end-of-run hit sent.

// Installs the handlers; the first thing main does, so that no stop signal
// finds the default action. Stop signals that the starting process left
// blocked are unblocked: one already pending is taken now.
void installTerminationHandlers();

// True once a stop signal has arrived.
bool terminationRequested();

// Closes window when a stop signal arrives, also for one that arrived
// before this call (at the next processing of events).
void closeOnTerminationSignals(QWidget *window);

#endif // TERMINATION_H
