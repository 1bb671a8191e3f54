#ifndef TERMINATION_H
#define TERMINATION_H

class QWidget;

// Closes window when the process is asked to stop (SIGTERM, SIGINT, SIGHUP),
// so a device shutdown ends the run the same way as the close control:
// through the window's close handling, with the end-of-run hit sent.
void closeOnTerminationSignals(QWidget *window);

#endif // TERMINATION_H
