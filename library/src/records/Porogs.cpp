#include "vastrel/records/Porogs.h"

// The defaults are the member initialisers of Porogs.h; copies are member by member,
// so every text and list is duplicated.
TPorogs::TPorogs() = default;
TPorogs::TPorogs(const TPorogs&) = default;
TPorogs::TPorogs(TPorogs&&) noexcept = default;
TPorogs& TPorogs::operator=(const TPorogs&) = default;
TPorogs& TPorogs::operator=(TPorogs&&) noexcept = default;
TPorogs::~TPorogs() = default;
