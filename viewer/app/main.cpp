/*
 * Passes the arguments to RunPeerlux and exits with its status.
 */
#include "Program.h"

int main(int argc, char** argv) { return RunPeerlux(argc, argv); }
