#pragma once
// The identity of a handler: a method together with the object it is called on. Two
// keys are the same handler when both the method and the object are the same, as the
// handler lists of the language and of the survey compare them.
#include <array>
#include <cstring>
#include <typeinfo>

struct TKezMethodKey {
    const void* Object = nullptr;
    const std::type_info* Class = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> Method{};

    bool SameAs(const TKezMethodKey& other) const {
        const bool sameClass = Class == other.Class || (Class && other.Class && *Class == *other.Class);
        return Object == other.Object && sameClass && Method == other.Method;
    }

    template <class T, class M>
    void SetKey(M T::*method, T* object) {
        static_assert(sizeof(method) <= sizeof(Method), "member pointer fits the key");
        Object = object;
        Class = &typeid(T);
        Method.fill(0);
        std::memcpy(Method.data(), &method, sizeof(method));
    }
};
