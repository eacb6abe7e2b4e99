// The hub of the object lists, its events and the common part of the list kinds.
#include "uKezObjects.h"

#include <QImage>
#include <QPainter>

#include <sys/stat.h>

#include "uKezLanguage.h"
#include "uKezProfile.h"

// Turns survey events into work on the object lists: activating a series opens list files, frames
// made or freed are passed on to the lists, and a frame being drawn is painted over by them. In
// the other direction, lists send their events out through the hub and call Changed, which raises
// counter_ and stamps it on the frame in view. The survey handlers share zone_, drawFits_ and
// counter_. If the engine test in the constructor fails, no list is made, yet the handlers still
// keep those three up to date.
TKezObjects* KezObjects = nullptr;

// ---- events ----

void TKezObjectsEvents::AddHandler(const TKezObjectsHandler& handler, TKezObjectsEvent event) {
    // The enum value is the slot index, so evnStarVsxOpen uses slot 26 and the last event slot 35.
    // A new event therefore needs kKezObjectsEventCount raised with it.
    handlers_.Add(handler, static_cast<std::size_t>(event));
}

void TKezObjectsEvents::RemoveHandler(const TKezObjectsHandler& handler, TKezObjectsEvent event) {
    handlers_.Remove(handler, static_cast<std::size_t>(event));
}

std::size_t TKezObjectsEvents::HandlerCount(TKezObjectsEvent event) const {
    return handlers_.Count(static_cast<std::size_t>(event));
}

// The slot comes from args.Event, which is evnObjDrawEnable unless set, so a caller that forgets
// it reaches the draw-switch handlers.
void TKezObjectsEvents::Fire(const TKezObjectsEventArgs& args) const {
    handlers_.Fire(static_cast<std::size_t>(args.Event), args);
}

void TKezObjectsEvents::FireDrawEnable(bool value) const {
    TKezObjectsEventArgs args;
    args.Event = evnObjDrawEnable;
    args.Objects = owner_;
    args.DrawEnable = value;
    Fire(args);
}

// Handlers write through a pointer to the local flag, so it must not be kept after the call. They
// share the one flag: the last value written is the answer.
bool TKezObjectsEvents::FireProcess(TKezObjectsEvent operation) const {
    bool cancel = false;
    TKezObjectsEventArgs args;
    args.Event = evnObjProcess;
    args.Objects = owner_;
    args.Operation = operation;
    args.Cancel = &cancel;
    Fire(args);
    return cancel;
}

void TKezObjectsEvents::FireList(TKezObjectsEvent event, TKezObjectList* list, const std::exception* failure) const {
    TKezObjectsEventArgs args;
    args.Event = event;
    args.Objects = owner_;
    args.List = list;
    args.Failure = failure;
    Fire(args);
}

// ---- lists ----

TKezObjectList::TKezObjectList(TKezObjects* owner, const std::string& className, TKezListEvents events)
    : Objects(owner), DataBase(std::make_unique<TKezDataBase>(className)), className_(className), events_(events) {}

// Close runs before Objects is cleared, so its events still reach the hub. It is called here and
// not from the base destructor, where the kind's own override would already be out of reach. The
// list must come from new, and pointers to it are dead afterwards.
void TKezObjectList::Release() {
    Close();
    Objects = nullptr;
    delete this;
}

void TKezObjectList::FireEvent(TKezObjectsEvent event, const std::exception* failure) {
    if (Objects) Objects->Events.FireList(event, this, failure);
}

// A list without a hub has nobody to ask, so its operations go ahead.
bool TKezObjectList::Cancelled(TKezObjectsEvent operation) {
    return Objects && Objects->Events.FireProcess(operation);
}

void TKezObjectList::Changed() {
    if (Objects) Objects->Changed();
}

// ---- hub ----

TKezObjects::TKezObjects() {
    // Must come before the lists are made, because the constructor of a list makes its own
    // database.
    InitEngine();
    if (engineReady_) {
        const TAppMode mode = KezProfile ? KezProfile->AppMode : amFull;
        if (mode == amFull || mode == amAster) {
            AsteroidQvt = new TKezAsteroidQvt(this);
            AsteroidMpc = new TKezAsteroidMpc(this);
        }
        if (mode == amFull || mode == amSat) {
            SatelliteQvt = new TKezSatelliteQvt(this);
            SatelliteCat = new TKezSatelliteCat(this);
        }
        if (mode == amFull || mode == amStar) StarVsx = new TKezStarVsx(this);
        // Independent of the mode: amStar with DevMode on gives two lists, StarVsx and VariantUsr.
        // With no profile the mode counts as amFull, but this list is left out.
        if (KezProfile && KezProfile->DevMode) VariantUsr = new TKezVariantUsr(this);
    }
    // Kept so that the destructor unhooks from the same survey even if KezSurvey has changed by
    // then.
    survey_ = KezSurvey;
    SurveyHandlers(true);
}

TKezObjects::~TKezObjects() {
    // Unhooking first keeps survey events away from lists being freed. drawFits_ is cleared before
    // the releases so that a Changed call from a closing list touches no frame.
    SurveyHandlers(false);
    zone_ = nullptr;
    drawFits_ = nullptr;
    for (TKezObjectList* list : Lists()) list->Release();
    AsteroidQvt = nullptr;
    AsteroidMpc = nullptr;
    SatelliteQvt = nullptr;
    SatelliteCat = nullptr;
    StarVsx = nullptr;
    VariantUsr = nullptr;
}

// One table serves both directions, so what is added is also what is removed. Removal finds its
// entry by equality, with a handler built anew from the same method and object.
void TKezObjects::SurveyHandlers(bool add) {
    if (!survey_) return;
    const std::pair<void (TKezObjects::*)(const TKezSurveyEventArgs&), TKezSurveyEvent> handlers[] = {
        {&TKezObjects::ZonStateHandler, evnZonState},
        {&TKezObjects::FitCreateHandler, evnFitCreate},
        {&TKezObjects::FitFreeHandler, evnFitFree},
        {&TKezObjects::FitStateHandler, evnFitState},
        {&TKezObjects::FitDrawHandler, evnFitDraw}};
    for (const auto& [method, event] : handlers) {
        if (add)
            survey_->Events.AddHandler(MakeSurveyHandler(method, this), event);
        else
            survey_->Events.RemoveHandler(MakeSurveyHandler(method, this), event);
    }
}

void TKezObjects::InitEngine() {
    // SQLite comes with the system; the engine works when a database can be made in the
    // run folder (its file is deleted again).
    try {
        TKezDataBase trial("TKezObjects");
        engineReady_ = true;
        engineError_.clear();
    } catch (const std::exception& e) {
        engineReady_ = false;
        engineError_ = Format(rstextexception, {ExceptionClassName(e), e.what()});
    }
}

// This order is also the drawing order, so user marks end up on top of the other kinds.
std::vector<TKezObjectList*> TKezObjects::Lists() const {
    std::vector<TKezObjectList*> lists;
    for (TKezObjectList* list : std::initializer_list<TKezObjectList*>{AsteroidQvt, AsteroidMpc, SatelliteQvt,
                                                                     SatelliteCat, StarVsx, VariantUsr})
        if (list) lists.push_back(list);
    return lists;
}

// VariantUsr is left out on purpose of the callers: it gets neither automatic opening nor frame
// notices, and ReopenAll treats it separately.
std::vector<TKezObjects::SeriesList> TKezObjects::SeriesLists() const {
    std::vector<SeriesList> lists;
    for (const SeriesList& l : {SeriesList{AsteroidQvt, AsteroidQvtFile}, SeriesList{AsteroidMpc, AsteroidMpcFile},
                                SeriesList{SatelliteQvt, SatelliteQvtFile}, SeriesList{SatelliteCat, SatelliteCatFile},
                                SeriesList{StarVsx, StarVsxFile}})
        if (l.list) lists.push_back(l);
    return lists;
}

// Counts even with no frame in view; FitStateHandler stamps the new value on the next frame shown.
void TKezObjects::Changed() {
    ++counter_;
    if (drawFits_) drawFits_->SetObjVersion(counter_);
}

void TKezObjects::Redraw() {
    if (drawEnable_ && drawFits_) drawFits_->Redraw();
}

// The new value is stored before the event fires, so handlers that ask the hub see it. The frame
// is redrawn directly because Redraw does nothing once drawing is off, and the objects would stay
// on screen.
void TKezObjects::SetDrawEnable(bool value) {
    if (value == drawEnable_) return;
    drawEnable_ = value;
    Events.FireDrawEnable(value);
    Changed();
    if (drawFits_) drawFits_->Redraw();
}

void TKezObjects::ReopenAll() {
    if (!engineReady_ || !zone_) return;
    for (const SeriesList& l : SeriesLists()) {
        // The name is copied before Close, which empties FileName. AutoDataOpen is not consulted,
        // so a closed list is opened too. The folder and file name are joined with no separator
        // added.
        const std::string file = l.list->State != lsClosed ? l.list->FileName : zone_->GetFolder() + l.file;
        l.list->Close();
        l.list->Open(file);
    }
    if (VariantUsr) {
        const std::string file = VariantUsr->State != lsClosed ? VariantUsr->FileName
                                                               : zone_->GetFolder() + TKezVariantUsr::DefaultFileName;
        VariantUsr->Close();
        VariantUsr->Open(file);
    }
    Changed();
}

void TKezObjects::SaveAll() {
    if (!engineReady_) return;
    for (TKezObjectList* list : Lists()) list->Save();
}

void TKezObjects::CloseAll() {
    if (!engineReady_) return;
    for (TKezObjectList* list : Lists()) list->Close();
    Changed();
}

// Lists with unsaved changes do not count: if the sole open list is lsChanged, this is false and
// Modified is true.
bool TKezObjects::AnyOpen() const {
    if (!engineReady_) return false;
    for (const TKezObjectList* list : Lists())
        if (list->State == lsOpen) return true;
    return false;
}

bool TKezObjects::Modified() const {
    if (!engineReady_) return false;
    for (const TKezObjectList* list : Lists())
        if (list->State == lsChanged) return true;
    return false;
}

// ---- survey handlers ----

void TKezObjects::ZonStateHandler(const TKezSurveyEventArgs& args) {
    // Counting restarts with each series state change. On deactivation the zone and frame are
    // forgotten before CloseAll, whose Changed then raises the counter without stamping a frame of
    // the old series.
    counter_ = 0;
    if (!args.State) {
        zone_ = nullptr;
        drawFits_ = nullptr;
        CloseAll();
        return;
    }
    zone_ = args.Zone;
    if (!engineReady_ || !zone_) return;
    for (const SeriesList& l : SeriesLists())
        if (l.list->AutoDataOpen) l.list->Open(zone_->GetFolder() + l.file);
}

void TKezObjects::FitCreateHandler(const TKezSurveyEventArgs& args) {
    // Frames of a series other than the active one are ignored, so the lists build frame tables
    // just for the series whose files they hold.
    if (!engineReady_ || !args.Fits || !zone_ || args.Fits->GetZone() != zone_) return;
    for (const SeriesList& l : SeriesLists()) l.list->FitsCreated(args.Fits);
}

void TKezObjects::FitFreeHandler(const TKezSurveyEventArgs& args) {
    if (!engineReady_ || !args.Fits || !zone_ || args.Fits->GetZone() != zone_) return;
    for (const SeriesList& l : SeriesLists()) l.list->FitsFreed(args.Fits);
}

void TKezObjects::FitStateHandler(const TKezSurveyEventArgs& args) {
    if (!args.Fits) return;
    if (args.State) {
        drawFits_ = args.Fits;
        // A frame last drawn with another counter value redraws its objects.
        drawFits_->SetObjVersion(counter_);
    } else {
        // The departing frame's version becomes the counter and carries over to the next frame. If
        // it leaves with 5 and Changed runs twice meanwhile, the next frame is stamped 7.
        counter_ = args.Fits->GetObjVersion();
        drawFits_ = nullptr;
    }
}

void TKezObjects::FitDrawHandler(const TKezSurveyEventArgs& args) {
    if (!args.Fits) return;
    // Taken before the early returns, so the counter follows the frame even when nothing is drawn.
    counter_ = args.Fits->GetObjVersion();
    if (!engineReady_ || !drawEnable_ || args.Changes == 0 || !args.View) return;
    if (!args.Bitmap || args.Bitmap->isNull()) return;
    const std::vector<TKezObjectList*> lists = Lists();
    if (lists.empty()) return;
    // One painter for all lists: each draws over the ones before it.
    QPainter canvas(args.Bitmap);
    // The legends' colours: black text on a white ground.
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::white);
    for (TKezObjectList* list : lists) list->Draw(args.Fits, canvas, *args.View);
}
