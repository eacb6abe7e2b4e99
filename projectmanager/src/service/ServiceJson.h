#pragma once
// Reading the service's JSON answers.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "projectmanager/entries/uWulEntries.h"

namespace wul {

// The answer parsed; EWulService when it is not JSON or not a JSON object.
nlohmann::json ParseAnswerObject(const std::string& text);

// A member as text: empty when missing or null, a string as it is, any other value in
// its JSON form.
std::string MemberText(const nlohmann::json& object, const char* name);
// A member as a 64-bit id: 0 when missing or not an integer that fits.
int64_t MemberId(const nlohmann::json& object, const char* name);

// The statistic's answer (see GetStatistic), appended to the lists once all of it was
// read. Missing members and values of the wrong type throw.
void ReadStatistic(const nlohmann::json& answer, int32_t& closed, TWulEntryFitsFileInputList& inputs,
                   TWulEntryFitsFileOutputList& outputs, TWulEntrySeriesPullList& series);

}  // namespace wul
