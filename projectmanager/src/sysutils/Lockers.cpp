/*
 * Lets all lockers of one name share a single TSync, counted by reference. A TWulLocker acquires
 * it from the process-wide collection when constructed and releases it when destroyed. One mutex
 * guards both the map and the counts.
 */
#include <map>

#include "projectmanager/sysutils/uWulSysUtils.h"

namespace wul {

struct TWulLocker::TCollection::Impl {
    mutable std::mutex section;
    std::map<std::string, std::unique_ptr<TSync>> syncs;
};

TWulLocker::TCollection::TCollection() : impl_(std::make_unique<Impl>()) {}

TWulLocker::TCollection& TWulLocker::TCollection::Instance() {
    // Never destroyed: lockers held by objects that end during the process's exit
    // still find it.
    static TCollection* collection = new TCollection();
    return *collection;
}

TWulLocker::TSync* TWulLocker::TCollection::Acquire(const std::string& name) {
    std::lock_guard<std::mutex> guard(impl_->section);
    // For a new name operator[] inserts an empty pointer, which the code below fills. That first
    // Acquire does not raise RefCount, so a new TSync has to start at one for Release to reach
    // zero in step.
    auto& sync = impl_->syncs[name];
    if (sync)
        ++sync->RefCount;
    else
        sync = std::make_unique<TSync>(name);
    return sync.get();
}

void TWulLocker::TCollection::Release(TSync* sync) {
    std::lock_guard<std::mutex> guard(impl_->section);
    // Erasing destroys the TSync, so the pointer is dead after the last release.
    if (--sync->RefCount == 0) impl_->syncs.erase(sync->Name);
}

bool TWulLocker::TCollection::Contains(const std::string& name) const {
    std::lock_guard<std::mutex> guard(impl_->section);
    return impl_->syncs.count(name) != 0;
}

int TWulLocker::TCollection::Count() const {
    std::lock_guard<std::mutex> guard(impl_->section);
    return static_cast<int>(impl_->syncs.size());
}

TWulLocker::TWulLocker(const std::string& name) : Sync(TCollection::Instance().Acquire(name)) {}

TWulLocker::~TWulLocker() { TCollection::Instance().Release(Sync); }

// The name depends on the id alone, so two lockers for project 7 share one TSync.
TWulProjectLocker::TWulProjectLocker(int64_t projectId)
    : TWulLocker("{80DAF1B0-2CDD-446E-AB26-D2D8CE8CFFDF-" + std::to_string(projectId) + "}"),
      projectId_(projectId) {}

}  // namespace wul
