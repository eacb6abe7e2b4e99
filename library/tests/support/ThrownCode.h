#pragma once
// The result code a call throws as VastrelException; 0 when it throws nothing.
#include <functional>

#include "vastrel/core/FuncRes.h"

namespace orvextest {

inline int ThrownCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const VastrelException& e) {
        return e.getCode();
    }
    return 0;
}

}  // namespace orvextest
