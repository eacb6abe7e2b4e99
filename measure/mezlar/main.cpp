// mezlar TASK-FILE MODE: measures what a task file asks on frames of a series.
#include "Mezlar.h"
#include "vastrel/core/HugePages.h"

int main(int argc, char** argv) {
    vastrelMath::StartWithHugePageHeap(argv);
    return vastrelUtils::MezlarMain(argc, argv);
}
