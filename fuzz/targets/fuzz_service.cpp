// The processing service's JSON answers: the object every answer is parsed into, the
// members read from it and the statistic's lists. A missing member or one of the wrong
// type throws the JSON library's own exception, which the client takes as a failed request.
#include "FuzzInput.h"
#include "ServiceJson.h"
#include "projectmanager/service/uWulService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const nlohmann::json answer = wul::ParseAnswerObject(text);
        for (const char* name : {"id", "token", "userStatus", "projectStatus", "message"}) {
            (void)wul::MemberText(answer, name);
            (void)wul::MemberId(answer, name);
        }
        int32_t closed = 0;
        wul::TWulEntryFitsFileInputList inputs;
        wul::TWulEntryFitsFileOutputList outputs;
        wul::TWulEntrySeriesPullList series;
        wul::ReadStatistic(answer, closed, inputs, outputs, series);
    } catch (const wul::EWulError&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
