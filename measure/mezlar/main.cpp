// mezlar TASK-FILE MODE: measures what a task file asks on frames of a series.
#include "Mezlar.h"

int main(int argc, char** argv) {
    return vastrelUtils::MezlarMain(argc, argv);
}
