#pragma once
// The analysis manager, the seventh global object, as far as the object lists use it: it
// has one source at a time (a source root), loads one track per item the root yields,
// and tells its window when they change. The analysis itself is not here; what it keeps
// of a track goes back to the list through the track's source item.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TKezSatelliteQvt;
class TReduManager;

// One measured mark of a loaded track.
struct TReduMark {
    int64_t Id = 0;         // the list's mark id
    double DateTime = 0;    // date + time of day
    double RA = 0, DE = 0;  // degrees
};

class TReduSourceItem;

struct TReduTrack {
    int32_t Number = 0;
    std::string Name;
    std::vector<TReduMark> Marks;
    TReduSourceItem* Source = nullptr;  // owned by the manager
};

// Where a track came from and where the analysis writes what it keeps.
class TReduSourceItem {
public:
    virtual ~TReduSourceItem() = default;
    virtual TReduTrack LoadTrack() = 0;
    // The marks whose date-time is among those kept stay; none kept removes the object.
    virtual void WriteBack(const std::vector<double>& retained) = 0;
};

class TReduSourceRoot {
public:
    // Bound to the manager; std::invalid_argument without one.
    explicit TReduSourceRoot(TReduManager* manager);
    // Drops itself from the manager.
    virtual ~TReduSourceRoot();
    TReduSourceRoot(const TReduSourceRoot&) = delete;
    TReduSourceRoot& operator=(const TReduSourceRoot&) = delete;

    virtual std::string GetCaption() const = 0;
    virtual void LoadItems() = 0;
    // The next item, none when the root has no more.
    virtual std::unique_ptr<TReduSourceItem> NextItem() = 0;

    // true: the manager drops its source and tracks, makes this root its source and loads
    // a track for every item; false: the manager drops its source when it is this root.
    static void SetActive(TReduSourceRoot* root, bool active);
    TReduManager* Manager() const { return manager_; }

private:
    TReduManager* manager_;
};

// A root over an object list: pending object numbers (texts), each turned into an item
// over the list.
class TReduObjCustomSourceRoot : public TReduSourceRoot {
public:
    explicit TReduObjCustomSourceRoot(TReduManager* manager) : TReduSourceRoot(manager) {}
    // Empties the pending numbers; descendants then add theirs.
    void LoadItems() override { Pending.clear(); }
    std::unique_ptr<TReduSourceItem> NextItem() override;

    std::vector<std::string> Pending;
    TKezSatelliteQvt* List = nullptr;
};

// An object of the satellite list found by the system.
class TReduObjSatelliteItem : public TReduSourceItem {
public:
    TReduObjSatelliteItem(TKezSatelliteQvt* list, int32_t number) : list_(list), number_(number) {}
    TReduTrack LoadTrack() override;
    // DataReduce of the marks not kept, or RemoveObjects when none is kept; then the
    // hub's Changed and Redraw.
    void WriteBack(const std::vector<double>& retained) override;

private:
    TKezSatelliteQvt* list_;
    int32_t number_;
};

class TReduManager {
public:
    TReduManager() = default;
    ~TReduManager();
    TReduManager(const TReduManager&) = delete;
    TReduManager& operator=(const TReduManager&) = delete;

    TReduSourceRoot* Source() const { return source_; }
    const std::vector<TReduTrack>& Tracks() const { return tracks_; }
    // Drops the tracks and the source.
    void Clear();

    // Called after every change of source or tracks; the key removes it again.
    void AddChangeHandler(const void* key, std::function<void()> handler);
    void RemoveChangeHandler(const void* key);

private:
    friend class TReduSourceRoot;
    void Activate(TReduSourceRoot* root);
    void Deactivate(TReduSourceRoot* root);
    void FireChange();

    TReduSourceRoot* source_ = nullptr;
    std::vector<TReduTrack> tracks_;
    std::vector<std::unique_ptr<TReduSourceItem>> items_;
    std::vector<std::pair<const void*, std::function<void()>>> handlers_;
};

// The one analysis manager of the run.
extern TReduManager* ReduManager;
