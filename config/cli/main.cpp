/*
 * Builds the program from the arguments and returns its exit code.
 */
#include "Program.h"

int main(int argc, char** argv) {
    Program program(argc, argv);
    return program.process();
}
