#pragma once

class QWidget;

// SIGINT (Ctrl-C in a terminal) and SIGTERM close the console's window the ordinary way, so that
// its printers are closed at the print service and the program ends with exit status 0. A second
// signal ends the program at once. Does nothing where there are no such signals.
void closeWindowOnSignal(QWidget *window);
