#pragma once
// The viewer's one top-level window. Its client area is the docking area in which every
// tool window lives in its dock frame; the window holds the main menu with its actions,
// the start (splash, tool windows, their places, the updater) and the end (close query,
// settings, freeing the tool windows), the window list and the display of exceptions.
//
// While a progress panel or the modal Profile window shows, the menu is swapped for a
// fake one (its items only bring that panel or window forward) and no shortcut fires;
// the locks nest.
#include <QElapsedTimer>
#include <QMainWindow>

#include <exception>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class TfmFormDock;
class TfrFrameDock;
class TfrProgress;
class TKezFits;
struct TKezSurveyEventArgs;

class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: menus, window place, texts, registrations; queues FormShowAsync.
    TfmMain();
    // FormDestroy: registrations removed, window place saved.
    ~TfmMain() override;

    // How long the splash stays at start, in milliseconds.
    static int SplashTime;

    int MenuLock = 0;
    QWidget* DockArea;
    QMenuBar* MainMenu1;
    QMenuBar* MainMenuFake;
    QMenu* miFile;
    QMenu* miImage;
    QMenu* miTools;
    QMenu* miWindow;
    QMenu* miHelp;
    QAction* anFitsActiveDel;
    QAction* anZoneActiveDel;
    QAction* anProfile;
    QAction* anProfileQvt;
    QAction* anExit;
    QAction* anWinPosFixed;
    QAction* anWinPosDefault;
    QAction* anWinCloseAll;
    QAction* anAbout;
    QAction* anImageArea;
    QAction* anImageHeader;
    QAction* anImagePel;
    QAction* anImageView;
    QAction* anImageTuningColor;
    QAction* anImageMagnifier;
    QAction* anImageTuningGeom;
    QAction* anManagerReports;
    QAction* anManagerObjects;
    QAction* anManagerSurvey;
    QAction* anManagerMeasurers;
    QAction* anManagerReductions;
    QAction* anPhotomTask;

    // The menu bar in use: MainMenu1, or MainMenuFake while locked.
    QMenuBar* CurrentMenu() const;
    // Whether the start (splash, tool windows, places, updater) has run.
    bool Started() const { return started_; }
    // The fourteen tool windows in their fixed order (empty before the start and after the
    // end).
    std::vector<TfmFormDock*> ToolForms() const;

    void FormShowAsync();
    void FormException(const std::exception& e);
    bool FormCloseQuery();
    void FormHide();
    void miFakeClick();
    void miWindowClick();
    void anWinShowExecute(TfmFormDock* form);
    void anFitsActiveDelExecute();
    void anZoneActiveDelExecute();
    void anProfileExecute();
    void anProfileQvtExecute();
    void anExitExecute();
    void anWinPosFixedExecute();
    void anWinPosDefaultExecute();
    void anWinCloseAllExecute();
    void anAboutExecute();

    // Closes as the user would, but without the plain exit question, for a session that
    // ends (a signal); while a job or the start runs, the close waits for its end.
    void CloseBySession();

    void LockMenu(bool unlock);
    void OnModal(TfrFrameDock* frame, bool shown);
    void OnProgress(TfrProgress* panel, int code);
    void SetDefaultPositions();
    void FixPositions();
    void StartUpdater();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildFakeMenu();
    void LoadWindow();
    void SaveWindow();
    void UpdateLanguage();
    void CreateToolForms();
    void LoadToolSettings();
    void RefreshToolForms();
    void SaveToolSettings();
    void FreeToolForms();
    // The tool windows in the order of saving and freeing: the settings window last.
    std::vector<TfmFormDock*> ToolFormsToEnd() const;
    // Saves the object lists after a Yes; false (the failure shown) when changes remain.
    bool SaveObjects();
    // With unsaved object lists, asks whether to save them before a series closes: false
    // for Cancel, or when the save failed.
    bool AskSaveObjects(const std::string& seriesFolder);
    // After a close: "closed text\r\n\r\nActivation of Fits file:\r\nname"; Yes activates the
    // frame behind the progress panel and says so.
    void OfferActivation(const std::string& closedText, TKezFits* next);
    // The close commands are enabled while there is an active frame and series.
    void SurveyStateHandler(const TKezSurveyEventArgs& args);
    bool OwnsShortcut(QObject* target) const;

    QAction* NewAction(int imageIndex, const char* shortcut = nullptr);

    // Places the three default tool windows by the docking area's present size; show:
    // shows them, else only moves those that show.
    void PlaceDefault(bool show);

    // How long after "Position by default" asked for a maximised window its size changes
    // still place the default windows again.
    static constexpr qint64 kDefaultPlacesMs = 3000;
    QElapsedTimer defaultPlaces_;
    bool starting_ = false;
    bool started_ = false;
    bool sessionClose_ = false;
    int windowListFixed_ = 3;
};

// The one main window of the run.
extern TfmMain* fmMain;
