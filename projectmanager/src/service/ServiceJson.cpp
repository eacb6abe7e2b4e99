/*
 * Turns the service's JSON answers into ids, texts and list entries. Two manners of reading live
 * side by side: MemberText() and MemberId() forgive a missing member and return an empty text or
 * 0, while the helpers behind ReadStatistic() throw on a missing member or a wrong type.
 * ReadStatistic() gathers entries in local vectors through ReadInput() and ReadSeries(), and fills
 * the caller's lists only at the end.
 */
#include "ServiceJson.h"

#include <limits>
#include <vector>

#include "projectmanager/service/uWulService.h"

namespace wul {

using nlohmann::json;

namespace {

// An id of the answer; the service's ids are 64-bit.
int64_t Int64Of(const json& value) {
    // The library counts unsigned numbers as integers too, so they are tested first; otherwise an
    // id above 9223372036854775807 would be converted to a negative one instead of refused.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw EWulService("The id " + value.dump() + " is beyond 64 bits");
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    throw EWulService(std::string("An id must be an integer, not ") + value.type_name());
}

// Throws when the value is not a string; numbers are not converted.
std::string TextOf(const json& value) { return value.get<std::string>(); }

// "entityLog.logMessage" of an element; null gives an empty text.
std::string LogMessage(const json& element) {
    const json& message = element.at("entityLog").at("logMessage");
    return message.is_null() ? std::string() : TextOf(message);
}

// Throws unless the value is an array. Looping over the json value itself would quietly accept an
// object or a null. The reference is valid only as long as the value.
const json::array_t& ArrayOf(const json& value) { return value.get_ref<const json::array_t&>(); }

// The log message is read only for files in progress or bad, so "entityLog" may be absent for the
// other states, whose Report is not set.
TWulEntryFitsFileInput ReadInput(const json& element) {
    TWulEntryFitsFileInput input;
    input.Id = Int64Of(element.at("id"));
    input.OriginFileName = TextOf(element.at("fileOriginName"));
    std::string status = TextOf(element.at("inputFitFileStatus"));
    if (status == "INPUT_FIT_READY_TO_WORK") {
        input.Status = 2;
    } else if (status == "INPUT_FIT_IN_PROGRESS") {
        input.Status = 4;
        input.Report = LogMessage(element);
    } else if (status == "INPUT_FIT_BAD") {
        input.Status = 6;
        input.Report = LogMessage(element);
    } else {
        input.Status = 5;  // "INPUT_FIT_DONE" and any word the service adds later
    }
    return input;
}

TWulEntrySeriesPull ReadSeries(const json& object) {
    TWulEntrySeriesPull series;
    series.Id = Int64Of(object.at("id"));
    series.Name = TextOf(object.at("seriesName"));
    series.ConfFileId = Int64Of(object.at("idSettingsFile"));
    std::string status = TextOf(object.at("seriesStatus"));
    struct Known {
        const char* text;
        int32_t status;
    };
    // "SERIES_DONE" is 1 like "SERIES_IN_PROGRESS"; only "SERIES_CLOSED" is a finished series.
    static const Known known[] = {{"SERIES_READY_TO_WORK", 0}, {"SERIES_IN_PROGRESS", 1}, {"SERIES_DONE", 1},
                                  {"SERIES_CLOSED", 2},        {"SERIES_BAD", 3}};
    // Stays for a word outside the table: such a series gets the same status as "SERIES_CLOSED",
    // but its log message is not read.
    series.Status = 2;
    for (const Known& k : known) {
        if (status == k.text) {
            series.Status = k.status;
            series.Report = LogMessage(object);
            break;
        }
    }
    return series;
}

}  // namespace

json ParseAnswerObject(const std::string& text) {
    json value;
    try {
        value = json::parse(text);
    } catch (const json::parse_error& error) {
        // The parser's own message quotes the body, which is no business of the log.
        throw EWulService("The answer is not JSON (error at byte " + std::to_string(error.byte) + ")");
    }
    // Valid JSON such as [] or null is refused here, because the readers look members up by name.
    if (!value.is_object()) throw EWulService("The answer is not a JSON object");
    return value;
}

std::string MemberText(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return {};
    // A number or a flag is given in its JSON form, so 42 becomes "42" and true becomes "true".
    return it->is_string() ? it->get<std::string>() : it->dump();
}

int64_t MemberId(const json& object, const char* name) {
    auto it = object.find(name);
    // An id sent as a string, such as "12", also gives 0, as does a fraction.
    if (it == object.end() || !it->is_number_integer()) return 0;
    try {
        return Int64Of(*it);
    } catch (const EWulService&) {
        return 0;
    }
}

void ReadStatistic(const json& answer, int32_t& closed, TWulEntryFitsFileInputList& inputs,
                   TWulEntryFitsFileOutputList& outputs, TWulEntrySeriesPullList& series) {
    // Set before anything can throw, so a failed read leaves closed at 0 and the lists untouched.
    closed = 0;
    const json& status = answer.at("project").at("projectStatus");
    // A null status counts as open, but a missing "project" or "projectStatus" throws.
    bool isClosed = !status.is_null() && TextOf(status) == "PROJECT_CLOSE";

    std::vector<TWulEntryFitsFileInput> newInputs;
    std::vector<TWulEntryFitsFileOutput> newOutputs;
    std::vector<TWulEntrySeriesPull> newSeries;
    // A missing list is taken as empty, while one that is present but null or not an array throws.
    if (auto it = answer.find("listAllCountInputFitFiles"); it != answer.end())
        for (const json& element : ArrayOf(*it)) newInputs.push_back(ReadInput(element));
    if (auto it = answer.find("listSeriesResult"); it != answer.end()) {
        for (const json& element : ArrayOf(*it)) {
            TWulEntrySeriesPull pull = ReadSeries(element.at("series"));
            newSeries.push_back(pull);
            for (const json& result : ArrayOf(element.at("listResultFitFiles"))) {
                TWulEntryFitsFileOutput output;
                output.Id = Int64Of(result.at("id"));
                output.OriginFileName = TextOf(result.at("fileOriginName"));
                // The settings file id comes from the enclosing series, whereas SeriesId is taken
                // from the result's own "idSeries".
                output.ConfFileId = pull.ConfFileId;
                output.SeriesId = Int64Of(result.at("idSeries"));
                newOutputs.push_back(output);
            }
        }
    }
    // Nothing is added from an answer that could not be read whole.
    closed = isClosed ? 1 : 0;
    for (const auto& input : newInputs) inputs.Add(input);
    for (const auto& output : newOutputs) outputs.Add(output);
    for (const auto& pull : newSeries) series.Add(pull);
}

}  // namespace wul
