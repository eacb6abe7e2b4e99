#include <iostream>

#include "Program.h"

// The result code is printed whole; the exit status carries only its low eight bits.
int main(int argc, char** argv) {
    std::cout << "tolvane version: " << kTolvaneVersion << std::endl;
    int result = tolvaneCode::WrongArgumentCount;
    if (argc == 4)
        result = statisticReport(argv[1], argv[2], argv[3]);
    else if (argc == 5)
        result = statisticComparator(argv[1], argv[2], argv[3], argv[4]);
    std::cout << "Error code: " << result << std::endl;
    return result;
}
