#pragma once
// The object lists of the viewer and their hub.
//
// TKezObjects, the sixth global object, owns one list per kind that the application mode
// allows (and the user marks list in developer mode), the state of the database engine,
// the switch that draws objects over frames and the change counter that tells the frame
// in view to redraw its objects. It follows the survey: when a series becomes active it
// opens that series' list files (each list whose AutoDataOpen is on), when a frame is
// made or freed the lists build or drop its frame table, and when a frame is drawn every
// list draws over it. TKezObjectsEvents tells the windows what the lists did.
//
// Every list kind has the operations of TKezObjectList. The asteroid lists and the
// variable stars and the satellite lists import their files into SQLite (TKezMarkList),
// the user marks their overlay file (TKezVariantUsr).
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "uKezHandlerList.h"
#include "uKezObjData.h"
#include "uKezObjFile.h"
#include "uKezSurvey.h"

class QPainter;
class QPoint;
class QPen;
class QFontMetrics;
class TKezObjects;
class TKezObjectList;

// The events of the object lists, in this order.
enum TKezObjectsEvent {
    evnObjDrawEnable,
    evnObjProcess,
    evnAsteroidQvtOpen,
    evnAsteroidQvtSave,
    evnAsteroidQvtAdd,
    evnAsteroidQvtEdit,
    evnAsteroidQvtClose,
    evnAsteroidQvtDraw,
    evnAsteroidMpcOpen,
    evnAsteroidMpcSave,
    evnAsteroidMpcEdit,
    evnAsteroidMpcClose,
    evnAsteroidMpcDraw,
    evnSatelliteQvtOpen,
    evnSatelliteQvtSave,
    evnSatelliteQvtAdd,
    evnSatelliteQvtRemove,
    evnSatelliteQvtReduce,
    evnSatelliteQvtEdit,
    evnSatelliteQvtClose,
    evnSatelliteQvtDraw,
    evnSatelliteCatOpen,
    evnSatelliteCatSave,
    evnSatelliteCatEdit,
    evnSatelliteCatClose,
    evnSatelliteCatDraw,
    evnStarVsxOpen,
    evnStarVsxSave,
    evnStarVsxEdit,
    evnStarVsxClose,
    evnStarVsxDraw,
    evnVariantUsrOpen,
    evnVariantUsrSave,
    evnVariantUsrEdit,
    evnVariantUsrClose,
    evnVariantUsrDraw
};
constexpr int kKezObjectsEventCount = 36;

// What an event passes. evnObjDrawEnable: Objects and DrawEnable. evnObjProcess:
// Objects, Operation (the Open or Save event of the list at work) and Cancel, false when
// fired, which a handler sets to stop the operation. The list events: List, and Failure,
// the exception that ended the operation (none when it succeeded).
struct TKezObjectsEventArgs {
    TKezObjectsEvent Event = evnObjDrawEnable;
    TKezObjects* Objects = nullptr;
    bool DrawEnable = false;
    TKezObjectsEvent Operation = evnObjProcess;
    bool* Cancel = nullptr;
    TKezObjectList* List = nullptr;
    const std::exception* Failure = nullptr;
};

using TKezObjectsHandler = TKezEventHandler<TKezObjectsEventArgs>;

template <class T>
TKezObjectsHandler MakeObjectsHandler(void (T::*method)(const TKezObjectsEventArgs&), T* object) {
    return MakeEventHandler(method, object);
}

class TKezObjectsEvents {
public:
    explicit TKezObjectsEvents(TKezObjects* owner) : owner_(owner) {}
    TKezObjectsEvents(const TKezObjectsEvents&) = delete;
    TKezObjectsEvents& operator=(const TKezObjectsEvents&) = delete;

    // Appended unless the same method and object are listed for the event already.
    void AddHandler(const TKezObjectsHandler& handler, TKezObjectsEvent event);
    // Removes the first equal entry; nothing when there is none.
    void RemoveHandler(const TKezObjectsHandler& handler, TKezObjectsEvent event);
    std::size_t HandlerCount(TKezObjectsEvent event) const;

    // Calls the handlers of args.Event in registration order; handlers added or removed
    // meanwhile take effect from the next firing, and a handler's exception reaches the
    // caller.
    void Fire(const TKezObjectsEventArgs& args) const;
    void FireDrawEnable(bool value) const;
    // Whether a handler asked to cancel.
    bool FireProcess(TKezObjectsEvent operation) const;
    // A list event: the list that fires and the failure of its operation, or none.
    void FireList(TKezObjectsEvent event, TKezObjectList* list, const std::exception* failure) const;

    TKezObjects* Owner() const { return owner_; }

private:
    TKezObjects* owner_;
    TKezHandlerList<TKezObjectsEventArgs, kKezObjectsEventCount> handlers_;
};

// List states.
constexpr int32_t lsOpen = 0;      // open, unchanged since opened or saved
constexpr int32_t lsChanged = 1;   // open with unsaved changes
constexpr int32_t lsClosed = 2;    // closed (a new list is closed)

// The events of one list kind; Edit, Draw and Add are evnObjProcess for a kind that has
// no such operation.
struct TKezListEvents {
    TKezObjectsEvent Open, Save, Close;
    TKezObjectsEvent Edit = evnObjProcess, Draw = evnObjProcess, Add = evnObjProcess;
};

// What the hub needs of every list kind. A list belongs to its hub (Objects), on whose
// event hub it fires its events, or to nobody (a private list that reads a file for its
// caller, which then gets the failures itself). Freed by Release.
class TKezObjectList {
public:
    // Makes the list's database, a file named after the class in the run folder.
    TKezObjectList(TKezObjects* owner, const std::string& className, TKezListEvents events);
    TKezObjectList(const TKezObjectList&) = delete;
    TKezObjectList& operator=(const TKezObjectList&) = delete;

    // Closes the list, forgets its hub and frees it; its database file is deleted.
    void Release();

    const std::string& ClassName() const { return className_; }
    const TKezListEvents& ListEvents() const { return events_; }

    // Closes what was open and opens the list file at the path.
    virtual void Open(const std::string& path) = 0;
    // Writes the list back when it has changes.
    virtual void Save() = 0;
    // Drops its tables; the list ends closed.
    virtual void Close() = 0;
    // Draws its visible objects on the frame's display image.
    virtual void Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) = 0;
    // A frame of the active series was made or is being freed.
    virtual void FitsCreated(TKezFits* fits) = 0;
    virtual void FitsFreed(TKezFits* fits) = 0;

    TKezObjects* Objects = nullptr;
    std::string FileName;  // the open file; empty while closed
    int32_t State = lsClosed;
    // Open the list when its series becomes active (the user marks list is never opened
    // that way).
    bool AutoDataOpen = true;
    std::unique_ptr<TKezDataBase> DataBase;

protected:
    virtual ~TKezObjectList() = default;
    // Fires a list event on the hub (nothing for a private list).
    void FireEvent(TKezObjectsEvent event, const std::exception* failure);
    // Fires evnObjProcess on the hub; whether a handler asked to cancel.
    bool Cancelled(TKezObjectsEvent operation);
    // TKezObjects::Changed of the hub.
    void Changed();

private:
    std::string className_;
    TKezListEvents events_;
};

// The list kinds whose file is imported into the table "Marks" of their database, with
// one frame table per frame that can show their objects: what is drawn for each object
// on that frame and its integer bounds, indexed so that drawing a window of the frame is
// one range query. Every value from a file or a caller reaches SQLite bound; only the
// names of the columns (checked by the header) and of the frame tables (made here) are
// part of the SQL text.
class TKezMarkList : public TKezObjectList {
public:
    void Open(const std::string& path) override;
    // Writes the file anew (beside it, then renamed over it) when the list has changes; a
    // failed write leaves the old file whole and the list changed.
    void Save() override;
    void Close() override;
    void FitsCreated(TKezFits* fits) override;
    void FitsFreed(TKezFits* fits) override;

    // Sets the draw value of those objects (nothing for no numbers).
    void SetDraw(const std::vector<int32_t>& numbers, bool value);
    // The STEP frame nearest to the drawn frame on which the object has a position, or
    // none; the search stops at a STEP frame without a frame table.
    TKezFits* FindFitsWithMark(int32_t number);
    void SetDrawEnable(bool value);
    void SetDrawLegend(bool value);

    // The frame table of a frame; empty when it has none.
    std::string FitsTable(const TKezFits* fits) const;

    TKezFileHead Head;
    TKezDataLink Link;
    bool DrawEnable = true;
    bool DrawLegend = true;

protected:
    // What tells the kinds apart besides their tables and drawing.
    struct TKindRules {
        std::vector<std::string> Required;   // header items the file must have
        std::vector<std::string> NanFloat;   // Float, Date, Time fields that must have a value
        std::vector<std::string> NanInt;     // Int, Bool fields that must have a value
        bool Separators = true;              // "---" lines between objects
        bool NeedsObsTime = true;            // frame tables only for frames with a time
        bool TrimTexts = false;              // text cells stored trimmed, without TABs
    };
    TKezMarkList(TKezObjects* owner, const std::string& className, TKezListEvents events, TKindRules rules);

    // Creates and fills the frame table of one frame (the frame is known to qualify and to
    // have none yet) under the name given.
    virtual void FillFitsTable(TKezFits* fits, const std::string& table) = 0;
    // Whether a frame gets a frame table.
    bool FitsQualifies(const TKezFits* fits) const;
    void AddFitsTable(TKezFits* fits, bool commit);
    void DropFitsTable(TKezFits* fits);
    void CreateMarksTable();
    // lineNumber -1: a line handed to AddMarks. The insert, when given, is InsertSql
    // prepared.
    void InsertMark(int lineNumber, const std::vector<std::string>& cells, TKezCommand* insert = nullptr);
    // The insert of one line into "Marks": Fid null, then the header's fields, bound.
    std::string InsertSql() const;
    // The four bound indexes of a frame table, and the table's unique index on FN.
    void CreateKeyIndex(const std::string& table);
    void CreateBoundIndexes(const std::string& table);
    // Pixel positions of an object's marks in file order, and which one lies at the
    // frame's observation time (-1 when none).
    std::vector<TKezPointD> MarkPositions(TKezFits* fits, int32_t number, int& atTime);
    // The visible part of the frame: x0, y0, x1, y1.
    static std::array<int32_t, 4> VisiblePart(const TKezFitsViewState& view);
    // A frame point to the display image: through the display geometry, rounded down,
    // less the view's origin.
    static QPoint DisplayPoint(TKezFits* fits, const TKezFitsViewState& view, double x, double y);
    static int PenWidth(const TKezFitsViewState& view) { return view.Scale > 1.5 ? 2 : 1; }
    // Saves the canvas and makes text opaque on the canvas's brush colour; Draw restores.
    static void BeginDraw(QPainter& canvas);
    // Writes a legend with its top left at the point in the font's colour (the pen the
    // canvas came with), on the canvas's brush colour.
    static void DrawLegendText(QPainter& canvas, const QPen& font, const QFontMetrics& metrics, const QPoint& at,
                               const std::string& text);
    // The frame of an id in the active series, or none.
    TKezFits* FitsOfId(int64_t id) const;
    // What a drawing needs: the list open and drawing, and the frame table; empty when
    // nothing is drawn.
    std::string DrawTable(TKezFits* fits) const;

private:
    void ClearAfterFailure();

    TKindRules rules_;
};

// Asteroids found by the system.
class TKezAsteroidQvt : public TKezMarkList {
public:
    explicit TKezAsteroidQvt(TKezObjects* owner);

    void Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) override;
    // The marks of one new object (lines of TAB-separated cells in the header's order);
    // its number must not be in the list yet.
    void AddMarks(const std::vector<std::string>& lines);
    void SetDrawEnsemble(int32_t value);

    // Bit 1: the square at the object's position; bit 2: the track outline.
    int32_t DrawEnsemble = 3;

protected:
    // A kind drawn the same way with its own outline margin and square half-size.
    TKezAsteroidQvt(TKezObjects* owner, const std::string& className, TKezListEvents events, TKindRules rules,
                    int32_t margin, int32_t square);
    void FillFitsTable(TKezFits* fits, const std::string& table) override;
    // The row of object number in the frame table of a Link entry (none when the object
    // has no marks).
    void InsertFitsRow(int index, int32_t number);

private:
    void InsertObjectRow(TKezFits* fits, const std::string& table, int32_t number, const TKezField& name,
                         const TKezField& magnitude, const TKezField& draw);

    int32_t margin_ = 7;
    int32_t square_ = 3;
};

// Asteroids identified with the MPC catalogue.
class TKezAsteroidMpc : public TKezMarkList {
public:
    explicit TKezAsteroidMpc(TKezObjects* owner);
    void Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) override;

protected:
    // legendColumns: the two columns of "Marks" the legend is made of.
    TKezAsteroidMpc(TKezObjects* owner, const std::string& className, TKezListEvents events, TKindRules rules,
                    std::string legendColumns);
    void FillFitsTable(TKezFits* fits, const std::string& table) override;
    // The legend of an object from the first mark's two legend columns.
    virtual std::string Legend(int64_t number, const TKezField& first, const TKezField& second) const;

private:
    std::string legendColumns_ = "FName, Fm";
};

// Variable stars identified with VSX: one row per star, no separators, frame tables for
// every frame with a plate.
class TKezStarVsx : public TKezMarkList {
public:
    explicit TKezStarVsx(TKezObjects* owner);
    void Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) override;

protected:
    void FillFitsTable(TKezFits* fits, const std::string& table) override;
};

// The legend "%d: %s (%s)" with the magnitude "%.2f" or "Nan".
std::string KezMagnitudeLegend(int64_t number, const std::string& name, const TKezField& magnitude);

// Satellites found by the system: the asteroid list with a wider outline (margin 19) and
// square (half-size 15), texts stored trimmed, and edits of whole objects. Every edit is
// one transaction; on success the list is changed, the hub's Changed is called and the
// edit's event fires; on failure nothing is changed and the event carries the failure
// (which a list without hub throws instead). Every number and text reaches SQLite bound.
class TKezSatelliteQvt : public TKezAsteroidQvt {
public:
    explicit TKezSatelliteQvt(TKezObjects* owner);

    // Removes those objects, marks and frame rows (nothing for no numbers);
    // evnSatelliteQvtRemove.
    void RemoveObjects(const std::vector<int32_t>& numbers);
    // Removes those marks (ids, all of one object, each once) and gives the object's
    // remaining marks their new count; every mark of the object listed removes the object
    // first (evnSatelliteQvtRemove). EKezObjException "TKezSatelliteQvt.DataReduce" for ids
    // that are missing, repeated or of two objects. evnSatelliteQvtReduce.
    void DataReduce(const std::vector<int64_t>& ids);
    // The NORAD number of every mark of the object, stored trimmed; evnSatelliteQvtEdit.
    void SetNorad(int32_t number, const std::string& norad);
    // The name of every mark of the object and its long legends; evnSatelliteQvtEdit.
    void SetQVTName(int32_t number, const std::string& name);

    // "%d: %s (%s)" with m_m "%.2f" (a point whatever the locale) or "Nan".
    static std::string LegendText(int64_t number, const std::string& name, const TKezField& mm);

private:
    // Delete and rebuild the object's row in the frame table of a Link entry.
    void RefreshFitsRow(int index, int32_t number);
    // Runs an edit in one transaction and fires its event.
    template <class F>
    void Edit(TKezObjectsEvent event, F body);
};

// Catalogued satellites: the MPC list with the legend "%d: %s" of the number and noradid.
class TKezSatelliteCat : public TKezAsteroidMpc {
public:
    explicit TKezSatelliteCat(TKezObjects* owner);

protected:
    std::string Legend(int64_t number, const TKezField& first, const TKezField& second) const override;
};

// User marks from an overlay file (developer mode only): squares, circles, triangles,
// crosses and pixels with a colour, a size, a draw flag and a text, each at a pixel of one
// frame of the series. The file's marks go into one table per frame ("Table1", ... in the
// order the frames first occur), and are written back grouped by frame, the frames in
// their sorted order. Only table names made here are part of the SQL text; values are
// bound.
class TKezVariantUsr : public TKezObjectList {
public:
    // The overlay file that "reload all" looks for in the active series' folder.
    static constexpr const char* DefaultFileName = "variantusr.toc";

    explicit TKezVariantUsr(TKezObjects* owner);

    // A missing file fails and leaves what was open as it was; any other failure ends
    // with the list closed. Cancelled from evnObjProcess: closed, with no Open event.
    void Open(const std::string& path) override;
    // Writes the file anew (beside it, then renamed over it) when the list has changes; a
    // failed write leaves the old file whole and the list changed.
    void Save() override;
    void Close() override;
    void Draw(TKezFits* fits, QPainter& canvas, const TKezFitsViewState& view) override;
    void FitsCreated(TKezFits*) override {}
    void FitsFreed(TKezFits*) override {}
    // One edit in its own transaction: the list changes, or the edit is rolled back and
    // its failure fired with evnVariantUsrEdit.
    void ExecSql(const std::string& sql, const TKezSqlValues& values = {});
    void SetDrawEnable(bool value);
    void SetDrawLegend(bool value);
    void SetDrawEnsemble(int32_t value);

    // The file's column names as it spells them, written back unchanged.
    std::vector<std::string> Header;
    // Frame file name to the name of its table, sorted by frame name.
    TKezHashString Tables;
    bool DrawEnable = true;
    bool DrawLegend = true;
    // Bit k draws the marks of kind k (0 to 5).
    int32_t DrawEnsemble = 63;

    // "Square", "Circle", "Triangle", "Cross", "Crossbuck", "Pixel"; "" outside 0 to 5.
    static std::string KindWord(int64_t kind);
    // The kind of a word in any case; 5 (a pixel) for any other word.
    static int32_t KindOf(const std::string& word);
    // Red, green and blue from the hexadecimal pairs of characters 1-2, 3-4 and 5-6, a
    // missing or unreadable pair counting 255, as red + 256 green + 65536 blue.
    static int64_t HexToColor(const std::string& text);
    // Six upper-case hexadecimal digits, red first.
    static std::string ColorToHex(int64_t color);
    // A position as the file holds it: the first "," read as "."; false when it is no
    // number.
    static bool ReadCoordinate(const std::string& text, double& value);

private:
    void MakeHead(const std::vector<std::string>& row);
    void InsertMark(const std::vector<std::string>& row);
    void MakeIndexes();
    void ClearAfterFailure();

    // During a load: the insert statement of each frame, by frame name.
    std::unordered_map<std::string, std::unique_ptr<TKezCommand>> inserts_;
};

class TKezObjects {
public:
    // Starts the engine and, when it is ready, makes the lists of the profile's mode;
    // then follows the survey's events (when there is a survey).
    TKezObjects();
    // Stops following the survey and releases every list.
    ~TKezObjects();
    TKezObjects(const TKezObjects&) = delete;
    TKezObjects& operator=(const TKezObjects&) = delete;

    // Tries a database in the run folder: EngineReady, or EngineError with the class
    // name and message of the failure ("Class name: %s\r\nMessage: %s").
    void InitEngine();
    bool EngineReady() const { return engineReady_; }
    const std::string& EngineError() const { return engineError_; }

    // The active series and the frame the objects are drawn on, or none.
    TKezZone* Zone() const { return zone_; }
    TKezFits* DrawFits() const { return drawFits_; }
    // The change counter handed to the drawing frame as its object version.
    int32_t Counter() const { return counter_; }
    bool DrawEnable() const { return drawEnable_; }

    // Counter + 1, stamped on the drawing frame.
    void Changed();
    // Redraws the drawing frame when objects are drawn.
    void Redraw();
    // Nothing when the value is the present one; else fires evnObjDrawEnable, Changed,
    // and redraws the drawing frame (also when switched off, so the objects go).
    void SetDrawEnable(bool value);
    // With the engine ready and a series active: each list closed and opened again, from
    // its file, or from the series' file of its kind when it was closed.
    void ReopenAll();
    void SaveAll();
    // Closes every list, then Changed.
    void CloseAll();
    // Some list open without changes / with changes.
    bool AnyOpen() const;
    bool Modified() const;

    // The lists that exist, in the hub's order (AsteroidQvt ... VariantUsr).
    std::vector<TKezObjectList*> Lists() const;

    TKezObjectsEvents Events{this};
    TKezAsteroidQvt* AsteroidQvt = nullptr;
    TKezAsteroidMpc* AsteroidMpc = nullptr;
    TKezSatelliteQvt* SatelliteQvt = nullptr;
    TKezSatelliteCat* SatelliteCat = nullptr;
    TKezStarVsx* StarVsx = nullptr;
    TKezVariantUsr* VariantUsr = nullptr;

    // The list file of each of the five kinds opened with a series, in the series' folder.
    static constexpr const char* AsteroidQvtFile = "vastrel/data/obj-asteroids-qvt.txt";
    static constexpr const char* AsteroidMpcFile = "vastrel/data/obj-asteroids-mpc.txt";
    static constexpr const char* SatelliteQvtFile = "vastrel/data/obj-satellites-qvt.txt";
    static constexpr const char* SatelliteCatFile = "vastrel/data/obj-satellites-cat.txt";
    static constexpr const char* StarVsxFile = "vastrel/data/obj-varstars-vsx.txt";

private:
    struct SeriesList {
        TKezObjectList* list;
        const char* file;
    };
    // The five kinds opened with a series that exist, in order, with their files.
    std::vector<SeriesList> SeriesLists() const;

    void ZonStateHandler(const TKezSurveyEventArgs& args);
    void FitCreateHandler(const TKezSurveyEventArgs& args);
    void FitFreeHandler(const TKezSurveyEventArgs& args);
    void FitStateHandler(const TKezSurveyEventArgs& args);
    void FitDrawHandler(const TKezSurveyEventArgs& args);
    void SurveyHandlers(bool add);

    TKezSurvey* survey_ = nullptr;
    TKezZone* zone_ = nullptr;
    TKezFits* drawFits_ = nullptr;
    int32_t counter_ = 0;
    bool drawEnable_ = true;
    bool engineReady_ = false;
    std::string engineError_;
};

// The one object-list hub of the run.
extern TKezObjects* KezObjects;
