#pragma once
// The handler lists of the viewer's event hubs (the survey's and the object lists'):
// per event an ordered list of handlers, each a method with the object it is called on.
// A handler already listed for an event is not added twice; removing takes out the first
// equal one. Firing calls the handlers of the list as it was when the firing began, in
// registration order: handlers added or removed meanwhile take effect from the next
// firing. An exception of a handler stops the firing and reaches the code that fired.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "uKezMethodKey.h"

template <class Args>
struct TKezEventHandler : TKezMethodKey {
    std::function<void(const Args&)> Call;
};

template <class Args, class T>
TKezEventHandler<Args> MakeEventHandler(void (T::*method)(const Args&), T* object) {
    TKezEventHandler<Args> h;
    h.SetKey(method, object);
    h.Call = [method, object](const Args& args) { (object->*method)(args); };
    return h;
}

template <class Args, std::size_t EventCount>
class TKezHandlerList {
public:
    using Handler = TKezEventHandler<Args>;

    void Add(const Handler& handler, std::size_t event) {
        auto& list = lists_.at(event);
        auto next = std::make_shared<std::vector<Handler>>();
        if (list) {
            for (const auto& h : *list)
                if (h.SameAs(handler)) return;
            *next = *list;
        }
        next->push_back(handler);
        list = std::move(next);
    }

    void Remove(const Handler& handler, std::size_t event) {
        auto& list = lists_.at(event);
        if (!list) return;
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (!it->SameAs(handler)) continue;
            // A new list: a firing under way keeps the one it began with.
            auto next = std::make_shared<std::vector<Handler>>(*list);
            next->erase(next->begin() + (it - list->begin()));
            list = std::move(next);
            return;
        }
    }

    void Fire(std::size_t event, const Args& args) const {
        const auto list = lists_.at(event);
        if (!list) return;
        for (const auto& h : *list) h.Call(args);
    }

    std::size_t Count(std::size_t event) const {
        const auto& list = lists_.at(event);
        return list ? list->size() : 0;
    }

private:
    std::array<std::shared_ptr<const std::vector<Handler>>, EventCount> lists_{};
};
