/*
 * Passes the command line and CreateMainWindow to RunProjectManager, whose answer is the exit
 * code.
 */
#include "Program.h"

int main(int argc, char** argv) { return RunProjectManager(argc, argv, CreateMainWindow); }
