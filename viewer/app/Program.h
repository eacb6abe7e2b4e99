#pragma once

// The viewer's program block: the application, the global objects, the main window and
// the event loop. The exit status is 0 after a normal end and 1 when the start could not
// go on.
int RunPeerlux(int argc, char** argv);
