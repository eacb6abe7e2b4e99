#pragma once
// The survey: the viewer's model of what is open. A list of series (TKezZone), each one
// folder of FITS frames (TKezFits) kept in time order with its base frame (the first
// STEP frame); which series and which frame are active; and an event hub that tells the
// windows and the object lists about every change, synchronously, in the GUI thread.
//
// Frames and series are freed only through their release operations, which let the
// owner unlink them and fire the free events first: TKezFits::Release,
// TKezZone::RemoveFits, TKezZone::Release, TKezSurvey::RemoveZone, TKezSurvey::CloseAll.
//
// Each frame also carries how it is shown: the scene it shows,
// zoom, rotation, flips, tone, palette, histogram range and the alignment of STEP frames
// onto the base frame. Setters only record a change flag; Redraw rebuilds as far as the
// flags require, fires evnFitDraw with the flags and the view state, and clears them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "uFitsBitmap.h"
#include "uKezHandlerList.h"
#include "uKezStrConvert.h"

class QImage;
class TKez2EquSys;
class TKezFits;
class TKezSurvey;
class TKezZone;

// Frame file extensions.
inline const std::vector<std::string> KezFitsExtensions{".fits", ".fts", ".fit"};

// The kind of a frame, and the index of a series' frame list: all frames, RAW, STEP.
constexpr int32_t fkAll = 0;
constexpr int32_t fkRaw = 1;
constexpr int32_t fkStep = 2;

// STEP when the file name without its folder, upper-cased, begins with "STEP"; else RAW.
int32_t GetFitsKind(const std::string& fileName);

// A series raised this (a file outside its folder).
class EKezZoneException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Change flags of a frame's display state.
enum TKezFitsChange : uint32_t {
    fcBase = 1,         // the base frame of the series
    fcBasePoints = 2,   // the three reference points
    fcGeomBase = 4,     // the alignment switch
    fcScene = 8,        // the scene position or size
    fcScale = 16,       // the zoom factor
    fcRotation = 32,    // the rotation
    fcFlip = 64,        // the flips
    fcTone = 128,       // brightness, contrast, gamma
    fcPalette = 256,    // the palette or its order
    fcHistRange = 512,  // the histogram range
    fcObjVersion = 1024 // the object lists' version
};
using TKezFitsChanges = uint32_t;
constexpr TKezFitsChanges fcAll = 2047;

struct TKezPointD {
    double X = 0;
    double Y = 0;
};

struct TKezRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool operator==(const TKezRect&) const = default;
};

// What a redraw passes with evnFitDraw.
struct TKezFitsViewState {
    int32_t SceneX = 0, SceneY = 0, SceneWidth = 0, SceneHeight = 0;
    TKezPointD SceneCenter;  // scene coordinates
    TKezPointD ViewCenter;   // frame coordinates
    // The scene rectangle in frame coordinates, clipped by the frame's rectangle.
    std::array<TKezPointD, 8> Region{};
    int32_t RegionCount = 0;
    // The scene rectangle's bounding rectangle in frame coordinates.
    TKezRect Bounds;
    TFitsTone Tone;
    const TFitsPalette* Palette = nullptr;
    int32_t PaletteOrder = 0;
    int32_t HistLow = 0, HistHigh = 0;
    double HistLowValue = 0, HistHighValue = 0;
    // The range's ends less the default ones, in fractions of the number of bins.
    double HistShiftLow = 0, HistShiftHigh = 0;
    double Scale = 1;
    bool FlipX = false, FlipY = false;
    double Rotation = 0;
};

enum TKezSurveyEvent {
    evnZonCreate,  // a series was appended (Zone)
    evnZonState,   // a series' active flag changed (Zone, State)
    evnZonFree,    // a series is being freed: its frames are gone, it is inactive (Zone)
    evnFitCreate,  // a frame was inserted in its series (Fits)
    evnFitState,   // a frame's active flag changed (Fits, State)
    evnFitBase,    // the base frame of a series changed (Fits: the new base, or none)
    evnFitDraw,    // a frame was redrawn (Fits, Bitmap, Changes, View)
    evnFitFree     // a frame is being freed, already inactive (Fits)
};
constexpr int kKezSurveyEventCount = 8;

struct TKezSurveyEventArgs {
    TKezSurveyEvent Event = evnZonCreate;
    TKezZone* Zone = nullptr;
    TKezFits* Fits = nullptr;
    bool State = false;
    QImage* Bitmap = nullptr;
    TKezFitsChanges Changes = 0;
    const TKezFitsViewState* View = nullptr;
};

// A handler method together with the object it is called on.
using TKezSurveyHandler = TKezEventHandler<TKezSurveyEventArgs>;

template <class T>
TKezSurveyHandler MakeSurveyHandler(void (T::*method)(const TKezSurveyEventArgs&), T* object) {
    return MakeEventHandler(method, object);
}

class TKezSurveyEvents {
public:
    explicit TKezSurveyEvents(TKezSurvey* survey) : survey_(survey) {}
    TKezSurveyEvents(const TKezSurveyEvents&) = delete;
    TKezSurveyEvents& operator=(const TKezSurveyEvents&) = delete;

    // Appended unless the same handler is listed for the event already.
    void AddHandler(const TKezSurveyHandler& handler, TKezSurveyEvent event);
    // Removes the first equal entry; nothing when there is none.
    void RemoveHandler(const TKezSurveyHandler& handler, TKezSurveyEvent event);
    // Calls the handlers of args.Event in registration order. Handlers added or removed
    // meanwhile take effect from the next firing.
    void Fire(const TKezSurveyEventArgs& args) const;
    TKezSurvey* Survey() const { return survey_; }

private:
    TKezSurvey* survey_;
    TKezHandlerList<TKezSurveyEventArgs, kKezSurveyEventCount> handlers_;
};

// Three points spanning a rectangle: (x, y + h), (x + w / 2, y), (x + w, y + h).
std::array<TKezPointD, 3> RectTriangle(double x, double y, double width, double height);

// One frame of a series.
class TKezFits : public TFitsBitmap {
public:
    // Opens the frame (plain or tile-compressed; a file the frame reader refuses but the
    // pack tool calls packed, through its unpacked copy), reads its kind,
    // observation time, RA and DEC, resets its display state and reads its plate. The
    // file's errors reach the caller. Made by TKezZone::ItemAdd only.
    TKezFits(const std::string& fileName, TKezZone* zone);

    // The frame's identity: its file as it was added.
    const std::string& GetFileName() const { return fileName_; }
    // A number of its own, never given to another frame during the run (the object
    // lists key their frame tables by it; an address can come back for a later frame).
    int64_t GetId() const { return id_; }
    // The file actually read: the frame's own file, or its unpacked copy.
    const std::string& GetOpenedName() const { return openedName_; }
    bool IsPacked() const { return packed_; }
    TKezZone* GetZone() const { return zone_; }
    int32_t GetKind() const { return kind_; }
    // Mid-exposure; valid only with a date (and a time).
    TKezDateTime GetObsTime() const { return obsTime_; }
    bool ObsTimeValid() const { return obsTimeValid_; }
    double GetRa() const { return ra_; }
    bool RaValid() const { return raValid_; }
    double GetDec() const { return dec_; }
    bool DecValid() const { return decValid_; }
    bool IsActive() const { return active_; }

    void SetActive(bool value);
    // The frame's index in that list of its series, or -1.
    int32_t GetIndex(int32_t list) const;
    bool IsSingle() const;
    TKezFits* GetBase() const;
    bool IsBase() const;
    // Closes the frame: removes it from its series (a series left empty closes itself).
    void Release();

    // ---- plate ----
    bool HasEquSys() const;
    void XYToRaDe(double x, double y, double& ra, double& de) const;
    void RaDeToXY(double ra, double de, double& x, double& y) const;
    void GetFieldSize(double& width, double& height) const;
    const TKez2EquSys& EquSys() const { return *equSys_; }

    // ---- display state ----
    TKezFitsChanges GetChanges() const { return changes_; }
    QImage* GetBitmap() const { return bitmap_.get(); }

    // Each setter does nothing when the value equals the present one, else stores it and
    // sets its change flag.
    void SetBasePoints(const std::array<TKezPointD, 3>& points);  // equal within 1e-8
    void SetGeomBase(bool value);
    void SetSceneRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetSceneCenter(double x, double y);  // equal within 1e-8
    void SetViewCenter(double x, double y);   // frame coordinates
    // EFitsError for brightness outside -1 .. 1, contrast or gamma outside 0 .. 3.
    void SetTone(double brightness, double contrast, double gamma);
    // EFitsError for no palette.
    void SetPalette(const TFitsPalette* palette, int32_t order);
    // EFitsError "Incorrect indexes (%d, %d)" when high is below low.
    void SetHistRange(int32_t low, int32_t high);
    void SetHistValues(double low, double high);  // equal within 1e-4
    // The range from the default one moved by these fractions of the number of bins;
    // nothing when the shift equals the present one within 1e-4.
    void SetHistShift(double low, double high);
    void SetScale(double zoom);                   // equal within 1e-8
    void SetFlip(bool horizontal, bool vertical);
    void SetRotation(double degrees);  // equal within 1e-8
    void SetObjVersion(int32_t version);

    std::array<TKezPointD, 3> GetBasePoints() const { return basePoints_; }
    bool GetGeomBase() const { return geomBase_; }
    TKezRect GetSceneRect() const { return {sceneX_, sceneY_, sceneWidth_, sceneHeight_}; }  // x, y, w, h
    double GetScale() const { return zoom_; }
    double GetRotation() const { return rotation_; }
    bool GetFlipX() const { return flipX_; }
    bool GetFlipY() const { return flipY_; }
    int32_t GetObjVersion() const { return objVersion_; }
    const TFitsMatrix& GetBaseMatrix() const { return baseMatrix_; }
    const TFitsMatrix& GetUserMatrix() const { return userMatrix_; }

    TKezPointD GetSceneCenter() const;
    TKezPointD GetViewCenter() const;
    // Up to eight points; returns their number.
    int32_t GetVisibleRegion(std::array<TKezPointD, 8>& points) const;
    TKezRect GetVisibleBounds() const;
    // The whole frame in scene coordinates through the present geometry: the bounding
    // rectangle of its corners, whole pixels, as x, y, width, height (as GetSceneRect).
    TKezRect GetSceneRegion() const;
    TFitsTone GetTone() const { return PictureTone(); }
    const TFitsPalette* GetPalette(int32_t& order) const;
    void GetHistRange(int32_t& low, int32_t& high) const;
    // Builds the histogram first when there is none.
    void GetHistValues(double& low, double& high);
    // Builds the histogram first when there is none.
    void GetHistShift(double& low, double& high);
    void GetHistDefault(int32_t& low, int32_t& high);
    TKezFitsViewState GetViewState();

    // Through the user matrix only (zoom, flips, rotation), not the alignment.
    void SceneToFrameUnaligned(double x, double y, double& fx, double& fy);
    void FrameToSceneUnaligned(double x, double y, double& sx, double& sy);

    // Whether the alignment matrix was recomputed.
    bool UpdateBaseMatrix();
    bool UpdateUserMatrix();
    bool UpdateMatrix();

    void Redraw();
    // Redraw with the view centred on a frame point.
    void CenterOn(double x, double y);
    // Centres on the mean of points[0 .. lastIndex]; with fit, zooms first so that they
    // fill the scene (the factor kept within 0.1 .. 6).
    void CenterOnPoints(const std::vector<TKezPointD>& points, int32_t lastIndex, bool fit);
    void ResetView();

private:
    friend class TKezZone;
    ~TKezFits() override;

    void OpenFile(const std::string& fileName);
    void DoRedraw(const TKezPointD* centre);
    void ReadObsTime();
    void ReadRa();
    void ReadDec();
    void Destroy();

    std::string fileName_;
    int64_t id_;
    std::string openedName_;
    bool packed_ = false;
    TKezZone* zone_ = nullptr;
    int32_t kind_ = fkRaw;
    TKezDateTime obsTime_ = 0;
    bool obsTimeValid_ = false;
    double ra_ = 0;
    bool raValid_ = false;
    double dec_ = 0;
    bool decValid_ = false;
    bool active_ = false;
    bool releasing_ = false;

    TKezFitsChanges changes_ = 0;
    std::unique_ptr<QImage> bitmap_;
    int32_t sceneX_ = 0, sceneY_ = 0, sceneWidth_ = 0, sceneHeight_ = 0;
    TFitsMatrix baseMatrix_;
    std::array<TKezPointD, 3> basePoints_{};
    bool geomBase_ = false;
    TFitsMatrix userMatrix_;
    double zoom_ = 1.0;
    double rotation_ = 0;
    bool flipX_ = false, flipY_ = false;
    int32_t objVersion_ = 0;

    std::unique_ptr<TKez2EquSys> equSys_;
};

// One series: one folder of frames.
class TKezZone {
public:
    // Made by TKezSurvey::AddFits only.
    TKezZone(TKezSurvey* survey, const std::string& folder);

    // Adds the frame of a file of this folder, in time order; the frame already there
    // when the same file was added before. EKezZoneException for a file of another
    // folder; the frame's own errors reach the caller.
    TKezFits* ItemAdd(const std::string& fileName);
    TKezFits* FindFits(const std::string& fileName) const;
    int32_t IndexOfFits(const std::string& fileName, int32_t list) const;
    // The first frame of the list whose valid time equals the one given (relative 1e-12,
    // at least 1e-12), or -1.
    int32_t IndexOfDate(int32_t list, TKezDateTime dateTime) const;
    // EListError outside the list.
    TKezFits* GetFits(int32_t index, int32_t list) const;
    int32_t FitsCount(int32_t list) const;
    // None for an inactive series, else its first active frame.
    TKezFits* GetActiveFits() const;
    void SetActive(bool value);
    void RemoveFits(int32_t index, int32_t list);
    int32_t GetIndex() const;
    // Latitude, longitude, altitude from the STEP frames' headers (the keys the
    // series' configuration names) or the configuration; NaN where unknown; true when
    // all three are known. The search stops at the first quantity not found.
    bool GetObservatory(double& latitude, double& longitude, double& altitude) const;
    // Closes the series with all its frames.
    void Release();

    const std::string& GetFolder() const { return folder_; }
    TKezFits* GetBase() const { return base_; }
    TKezRect GetBounds() const { return bounds_; }
    bool IsActive() const { return active_; }
    TKezSurvey* GetSurvey() const { return survey_; }

private:
    friend class TKezSurvey;
    friend class TKezFits;
    ~TKezZone();

    // The first STEP frame becomes the base frame; a change (or the removal of the base
    // frame) is announced and makes every STEP frame align again.
    void UpdateBase(bool baseRemoved = false);
    void Destroy();
    std::vector<TKezFits*>& List(int32_t list);
    const std::vector<TKezFits*>& List(int32_t list) const;
    void Fire(TKezSurveyEventArgs args) const;

    TKezSurvey* survey_;
    std::string folder_;
    bool active_ = false;
    TKezFits* base_ = nullptr;
    bool releasing_ = false;
    std::array<std::vector<TKezFits*>, 3> lists_;
    TKezRect bounds_;
};

class TKezSurvey {
public:
    TKezSurvey();
    // Closes every series, firing the free events of every frame and series.
    ~TKezSurvey();
    TKezSurvey(const TKezSurvey&) = delete;
    TKezSurvey& operator=(const TKezSurvey&) = delete;

    // The frame of a file, in the series of its folder (made and announced when new).
    TKezFits* AddFits(const std::string& fileName);
    // Looks in the series of the file's folder only.
    TKezFits* FindFits(const std::string& fileName) const;
    TKezZone* FindZone(const std::string& folder) const;
    int32_t IndexOfZone(const std::string& folder) const;
    // EListError outside the list.
    TKezZone* GetZone(int32_t index) const;
    int32_t ZoneCount() const { return static_cast<int32_t>(zones_.size()); }
    TKezZone* GetActiveZone() const;
    TKezFits* GetActiveFits() const;
    void RemoveZone(int32_t index);
    void CloseAll();

    TKezSurveyEvents Events;

private:
    std::vector<TKezZone*> zones_;
};

// The one survey of the run.
extern TKezSurvey* KezSurvey;
