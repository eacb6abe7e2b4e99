/*
 * Turns the objects of a satellite list into tracks and carries the analysis result back to that
 * list. Activating a root empties the manager, has the root refill its pending numbers, then pulls
 * items one by one, each reading its marks from the list's database. Items stay alive beside their
 * tracks because a track reaches its way back through a bare pointer. Handlers hear of a change
 * only once the new state is complete.
 */
#include "uReduManager.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "uKezObjects.h"
#include "uKezStrConvert.h"

TReduManager* ReduManager = nullptr;

// ---- roots ----

TReduSourceRoot::TReduSourceRoot(TReduManager* manager) : manager_(manager) {
    if (!manager) throw std::invalid_argument("TReduSourceRoot.Create: no analysis manager");
}

TReduSourceRoot::~TReduSourceRoot() {
    // Deactivate only compares the pointer and calls nothing on the root, whose descendant part is
    // already gone here. A root that is not the source leaves without a notice to the handlers.
    if (manager_) manager_->Deactivate(this);
}

void TReduSourceRoot::SetActive(TReduSourceRoot* root, bool active) {
    if (!root) return;
    if (active) root->manager_->Activate(root);
    else root->manager_->Deactivate(root);
}

std::unique_ptr<TReduSourceItem> TReduObjCustomSourceRoot::NextItem() {
    // Each text is taken off whether or not it converts, so the loop ends. With a list set, "x"
    // then "12" gives the item for 12 on the first call and none on the second.
    while (!Pending.empty()) {
        const std::string text = Pending.front();
        Pending.erase(Pending.begin());
        int number = 0;
        if (List && TryStrToInt(text, number)) return std::make_unique<TReduObjSatelliteItem>(List, number);
    }
    return nullptr;
}

// ---- items ----

TReduTrack TReduObjSatelliteItem::LoadTrack() {
    TReduTrack track;
    track.Number = number_;
    // Without an open list the track carries just its number, with no name or marks.
    if (!list_ || list_->State == lsClosed) return track;
    TKezQuery& q = list_->DataBase->Query;
    q.Open("select Fid, Fdate + Ftime, FRA, FDE, FQVTName from Marks where FN = ? order by Fdate, Ftime, Fid",
           {int64_t{number_}});
    while (!q.Eof()) {
        if (track.Marks.empty()) track.Name = q.Field(4).AsString();
        track.Marks.push_back({q.Field(0).AsInteger(), q.Field(1).AsFloat(), q.Field(2).AsFloat(), q.Field(3).AsFloat()});
        q.Next();
    }
    q.Close();
    return track;
}

void TReduObjSatelliteItem::WriteBack(const std::vector<double>& retained) {
    if (!list_ || list_->State == lsClosed) return;
    const TReduTrack track = LoadTrack();
    // Date-times are matched as exact doubles, so the caller must hand back the values LoadTrack
    // gave, not recomputed or rounded ones.
    const std::set<double> kept(retained.begin(), retained.end());
    std::vector<int64_t> dropped;
    for (const TReduMark& m : track.Marks)
        if (!kept.count(m.DateTime)) dropped.push_back(m.Id);
    // Also covers an object without marks, which would otherwise pass the next test as 0 == 0 and
    // be removed.
    if (dropped.empty()) return;
    if (dropped.size() == track.Marks.size()) list_->RemoveObjects({number_});
    else list_->DataReduce(dropped);
    if (list_->Objects) {
        list_->Objects->Changed();
        list_->Objects->Redraw();
    }
}

// ---- manager ----

TReduManager::~TReduManager() { Clear(); }

void TReduManager::Clear() {
    // Tracks go first, as their Source points into the items.
    tracks_.clear();
    items_.clear();
    source_ = nullptr;
}

void TReduManager::Activate(TReduSourceRoot* root) {
    Clear();
    source_ = root;
    root->LoadItems();
    while (std::unique_ptr<TReduSourceItem> item = root->NextItem()) {
        TReduTrack track = item->LoadTrack();
        // The address stays valid after the move below, since moving the unique_ptr leaves the
        // item where it is.
        track.Source = item.get();
        items_.push_back(std::move(item));
        tracks_.push_back(std::move(track));
    }
    FireChange();
}

void TReduManager::Deactivate(TReduSourceRoot* root) {
    if (source_ != root || !root) return;
    Clear();
    FireChange();
}

void TReduManager::AddChangeHandler(const void* key, std::function<void()> handler) {
    handlers_.emplace_back(key, std::move(handler));
}

void TReduManager::RemoveChangeHandler(const void* key) {
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [key](const auto& h) { return h.first == key; }),
                    handlers_.end());
}

void TReduManager::FireChange() {
    // A copy is walked so that a handler may add or remove handlers without upsetting the loop.
    const auto handlers = handlers_;
    for (const auto& h : handlers) h.second();
}
