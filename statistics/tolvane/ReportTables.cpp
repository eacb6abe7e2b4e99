// Table pages of the report: main parameters, frames, quantiles, top residuals and
// measurements. Not drawn yet; each keeps its place in the order of the pages.
#include "Report.h"

void report::addPage_mainParametersDeviationsAndCriticalValues() {}

void report::addPages_tableMainStatisticParametersByFrames() {}

void report::addPages_tablesQuantiles() {}

void report::addPage_tableTopDeviationXY() {}

void report::addPage_tableTopDeviationTime() {}

void report::addPages_tableMeasData() {}
