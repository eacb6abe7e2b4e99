// The survey, its series and the event hub.
#include "uKezSurvey.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "uKezProfile.h"

TKezSurvey* KezSurvey = nullptr;

namespace {

[[noreturn]] void IndexError(int32_t index) {
    throw EListError(Format("List index (%d) out of bounds", {index}));
}

// Equal within the platform's default tolerance: relative 1e-12, at least 1e-12.
bool SameValue(double a, double b) {
    // The smaller magnitude scales the tolerance: two values near 45000 match within 45000 * 1e-12
    // = 4.5e-8. Below a magnitude of 1 the floor of 1e-12 takes over, so values near zero can
    // still match.
    const double epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= epsilon;
}

}  // namespace

// ---- events ----

void TKezSurveyEvents::AddHandler(const TKezSurveyHandler& handler, TKezSurveyEvent event) {
    handlers_.Add(handler, static_cast<std::size_t>(event));
}

void TKezSurveyEvents::RemoveHandler(const TKezSurveyHandler& handler, TKezSurveyEvent event) {
    handlers_.Remove(handler, static_cast<std::size_t>(event));
}

void TKezSurveyEvents::Fire(const TKezSurveyEventArgs& args) const {
    handlers_.Fire(static_cast<std::size_t>(args.Event), args);
}

// ---- survey ----

TKezSurvey::TKezSurvey() : Events(this) {}

// Closing in the destructor body matters: Events and zones_ are members and still exist here, so
// the free events reach their handlers.
TKezSurvey::~TKezSurvey() { CloseAll(); }

TKezFits* TKezSurvey::AddFits(const std::string& fileName) {
    const std::string folder = ExtractFilePath(fileName);
    TKezZone* zone = FindZone(folder);
    if (!zone) {
        zone = new TKezZone(this, folder);
        // Listed before the event fires, so a handler of evnZonCreate can already look the series
        // up by its folder or index. The series has no frames at that moment.
        zones_.push_back(zone);
        TKezSurveyEventArgs args;
        args.Event = evnZonCreate;
        args.Zone = zone;
        Events.Fire(args);
    }
    return zone->ItemAdd(fileName);
}

TKezFits* TKezSurvey::FindFits(const std::string& fileName) const {
    const TKezZone* zone = FindZone(ExtractFilePath(fileName));
    return zone ? zone->FindFits(fileName) : nullptr;
}

TKezZone* TKezSurvey::FindZone(const std::string& folder) const {
    const int32_t i = IndexOfZone(folder);
    return i < 0 ? nullptr : zones_[static_cast<std::size_t>(i)];
}

// Folders are compared as exact strings, so two spellings of one directory count as two series.
int32_t TKezSurvey::IndexOfZone(const std::string& folder) const {
    for (std::size_t i = 0; i < zones_.size(); ++i)
        if (zones_[i]->GetFolder() == folder) return static_cast<int32_t>(i);
    return -1;
}

TKezZone* TKezSurvey::GetZone(int32_t index) const {
    if (index < 0 || index >= ZoneCount()) IndexError(index);
    return zones_[static_cast<std::size_t>(index)];
}

TKezZone* TKezSurvey::GetActiveZone() const {
    for (TKezZone* z : zones_)
        if (z->IsActive()) return z;
    return nullptr;
}

TKezFits* TKezSurvey::GetActiveFits() const {
    const TKezZone* zone = GetActiveZone();
    return zone ? zone->GetActiveFits() : nullptr;
}

void TKezSurvey::RemoveZone(int32_t index) {
    TKezZone* zone = GetZone(index);
    // Set before Destroy, which empties the series frame by frame. Without it, RemoveFits would
    // call Release on reaching the empty list and enter RemoveZone again for the same series.
    zone->releasing_ = true;
    zone->Destroy();
    // Only now, so that the handlers of evnZonFree still find the series here.
    zones_.erase(zones_.begin() + index);
}

// Takes the first series each time, since every removal shifts the rest down by one.
void TKezSurvey::CloseAll() {
    while (!zones_.empty()) RemoveZone(0);
}

// ---- series ----

TKezZone::TKezZone(TKezSurvey* survey, const std::string& folder) : survey_(survey), folder_(folder) {}

TKezZone::~TKezZone() = default;

std::vector<TKezFits*>& TKezZone::List(int32_t list) {
    if (list < fkAll || list > fkStep) IndexError(list);
    return lists_[static_cast<std::size_t>(list)];
}

const std::vector<TKezFits*>& TKezZone::List(int32_t list) const {
    if (list < fkAll || list > fkStep) IndexError(list);
    return lists_[static_cast<std::size_t>(list)];
}

// A series without a survey changes its state silently.
void TKezZone::Fire(TKezSurveyEventArgs args) const {
    if (survey_) survey_->Events.Fire(args);
}

TKezFits* TKezZone::ItemAdd(const std::string& fileName) {
    if (ExtractFilePath(fileName) != folder_)
        throw EKezZoneException("TKezZone.ItemAdd: incorrect file name\n\r" + fileName);
    // Adding a file twice returns the existing frame: nothing is opened again and no event fires.
    if (TKezFits* present = FindFits(fileName)) return present;
    auto* fits = new TKezFits(fileName, this);
    // Timed frames first, in ascending time (equal times in the order they came), then
    // the untimed ones in the order they came.
    auto insert = [fits](std::vector<TKezFits*>& list) {
        // With times 10, 20 and one untimed frame listed, a new frame at 20 stops at the untimed
        // one and lands third. An untimed frame keeps at = end and goes last.
        auto at = list.end();
        if (fits->ObsTimeValid())
            at = std::find_if(list.begin(), list.end(), [fits](const TKezFits* f) {
                return !f->ObsTimeValid() || f->GetObsTime() > fits->GetObsTime();
            });
        list.insert(at, fits);
    };
    // The frame goes into the full list and the list of its kind by the same rule, so both keep
    // the same relative order. UpdateBase relies on this when it takes the front STEP frame.
    insert(List(fkAll));
    insert(List(fits->GetKind()));
    bounds_.Left = std::min(bounds_.Left, 0);
    bounds_.Top = std::min(bounds_.Top, 0);
    // The bounds take the largest width and height separately: frames of 100 x 50 and 80 x 60 give
    // 100 x 60.
    bounds_.Right = std::max(bounds_.Right, fits->Width());
    bounds_.Bottom = std::max(bounds_.Bottom, fits->Height());
    TKezSurveyEventArgs args;
    args.Event = evnFitCreate;
    args.Fits = fits;
    Fire(args);
    // Runs after evnFitCreate, so handlers have been told of the frame before evnFitBase can name
    // it as the base.
    UpdateBase();
    return fits;
}

TKezFits* TKezZone::FindFits(const std::string& fileName) const {
    const int32_t i = IndexOfFits(fileName, fkAll);
    return i < 0 ? nullptr : lists_[fkAll][static_cast<std::size_t>(i)];
}

int32_t TKezZone::IndexOfFits(const std::string& fileName, int32_t list) const {
    const auto& l = List(list);
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i]->GetFileName() == fileName) return static_cast<int32_t>(i);
    return -1;
}

int32_t TKezZone::IndexOfDate(int32_t list, TKezDateTime dateTime) const {
    const auto& l = List(list);
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i]->ObsTimeValid() && SameValue(l[i]->GetObsTime(), dateTime)) return static_cast<int32_t>(i);
    return -1;
}

TKezFits* TKezZone::GetFits(int32_t index, int32_t list) const {
    const auto& l = List(list);
    if (index < 0 || index >= static_cast<int32_t>(l.size())) IndexError(index);
    return l[static_cast<std::size_t>(index)];
}

int32_t TKezZone::FitsCount(int32_t list) const { return static_cast<int32_t>(List(list).size()); }

TKezFits* TKezZone::GetActiveFits() const {
    if (!active_) return nullptr;
    for (TKezFits* f : lists_[fkAll])
        if (f->IsActive()) return f;
    return nullptr;
}

void TKezZone::SetActive(bool value) {
    if (value == active_) return;
    if (value) {
        // Keeps at most one series active. This one is still inactive here, so GetActiveZone
        // cannot return it, and the nested call takes the other branch and goes no deeper.
        if (TKezZone* other = survey_ ? survey_->GetActiveZone() : nullptr) other->SetActive(false);
    } else {
        // Iterates over a copy, so a change to the list during these calls does not invalidate the
        // loop. active_ is still true meanwhile, so GetActiveFits keeps searching the frames until
        // all are done.
        for (TKezFits* f : std::vector<TKezFits*>(lists_[fkAll])) {
            f->SetActive(false);
            f->ResetView();
        }
    }
    active_ = value;
    TKezSurveyEventArgs args;
    args.Event = evnZonState;
    args.Zone = this;
    args.State = value;
    Fire(args);
}

void TKezZone::UpdateBase(bool baseRemoved) {
    TKezFits* candidate = lists_[fkStep].empty() ? nullptr : lists_[fkStep].front();
    // baseRemoved forces the announcement when the last STEP frame goes: base_ and candidate are
    // then both null and would look unchanged.
    if (candidate == base_ && !baseRemoved) return;
    base_ = candidate;
    // Flags the STEP frames before the event, so a handler that redraws one already finds fcBase
    // set.
    for (TKezFits* f : lists_[fkStep]) f->changes_ |= fcBase;
    TKezSurveyEventArgs args;
    args.Event = evnFitBase;
    args.Zone = this;
    args.Fits = candidate;
    Fire(args);
}

void TKezZone::RemoveFits(int32_t index, int32_t list) {
    TKezFits* fits = GetFits(index, list);
    fits->releasing_ = true;
    fits->Destroy();
    // Only now, so that the handlers of evnFitFree still find the frame in the lists.
    for (auto& l : lists_) l.erase(std::remove(l.begin(), l.end(), fits), l.end());
    // From here on the pointer is only compared, never followed.
    const bool baseRemoved = base_ == fits;
    if (baseRemoved) base_ = nullptr;
    // Rebuilt from zero, because taking maxima can only grow the bounds and the removed frame may
    // have been the largest.
    bounds_ = TKezRect{};
    for (const TKezFits* f : lists_[fkAll]) {
        bounds_.Right = std::max(bounds_.Right, f->Width());
        bounds_.Bottom = std::max(bounds_.Bottom, f->Height());
    }
    UpdateBase(baseRemoved);
    // Must stay the last statement: Release ends by deleting this series. During a close
    // releasing_ is already set, and Destroy carries on instead.
    if (lists_[fkAll].empty() && !releasing_) Release();
}

// Finds itself by folder, which works because AddFits makes a series only when none has that
// folder.
int32_t TKezZone::GetIndex() const { return survey_ ? survey_->IndexOfZone(folder_) : -1; }

bool TKezZone::GetObservatory(double& latitude, double& longitude, double& altitude) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    latitude = longitude = altitude = nan;
    if (!KezProfile) return false;
    const auto conf = KezProfile->OpenConf(folder_, KezProfile->AppMode);
    double* results[3] = {&latitude, &longitude, &altitude};
    const char* names[3] = {"Latitude", "Longitude", "Altitude"};
    for (int q = 0; q < 3; ++q) {
        std::vector<std::string> keys;
        conf->ReadValues(Format("/root/Personal/headerKeys/key[@name=\"%s\"]/string", {names[q]}), keys);
        double value = nan;
        // Frames are tried in time order, and all keys on one frame before the next frame. The
        // first number found wins; the configured setting is read only when no STEP frame supplies
        // one.
        for (const TKezFits* f : lists_[fkStep]) {
            for (const auto& key : keys)
                if (f->ReadKeyNumber(key, value)) break;
            if (!std::isnan(value)) break;
        }
        if (std::isnan(value)) value = conf->ReadFloat(std::string("/root/Personal/basicSettings/") + names[q], nan);
        if (std::isnan(value)) break;
        *results[q] = value;
    }
    return !std::isnan(latitude) && !std::isnan(longitude) && !std::isnan(altitude);
}

void TKezZone::Release() {
    // A series being closed is closed once.
    if (releasing_) return;
    if (survey_) {
        // RemoveZone sets releasing_ and deletes this object, so no member may be touched
        // afterwards.
        survey_->RemoveZone(GetIndex());
    } else {
        releasing_ = true;
        Destroy();
    }
}

// The order gives evnZonFree its promised state: frames go first, each with its own events, then
// the series turns inactive, then the event fires. SetActive does nothing if the series was
// inactive already.
void TKezZone::Destroy() {
    while (!lists_[fkAll].empty()) RemoveFits(0, fkAll);
    SetActive(false);
    TKezSurveyEventArgs args;
    args.Event = evnZonFree;
    args.Zone = this;
    Fire(args);
    survey_ = nullptr;
    delete this;
}
