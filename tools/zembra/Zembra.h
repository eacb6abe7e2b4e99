#pragma once
// The pack tool: carries out one pack task (PACK, UNPACK or ISPACK over a list of FITS
// files) and reports one result per file in the result file the task names.
#include <string>

#include "vastrel/config/Tasks.h"

// Runs the task when a path is given; an empty path does nothing.
void pStartUnPack(const std::string& taskPath);
// Reads the task and runs the mode it names; an unknown mode writes nothing.
void pStartTaskUnPack(const std::string& taskPath);

void pUnPack(T_PACK pack);
void pToPack(T_PACK pack);
void pISPack(T_PACK pack);
