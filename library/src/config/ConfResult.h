#pragma once
// The result record of the configuration readers.
#include <string>

#include "vastrel/core/FuncRes.h"

namespace vastrelUtils::confresult {

// The comment stays as given, an empty one included (GetErrCode would put the code's text
// in its place).
inline TFuncRes Res(int code, const std::string& comment) {
    TFuncRes r;
    r.code = code;
    r.text = GetTextCode(code);
    r.comment = comment;
    return r;
}

}  // namespace vastrelUtils::confresult
