#include "ufmManagerSurvey.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "uKezLanguageGui.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "udmIcon.h"
#include "ufmMessageDlg.h"
#include "ufrProgress.h"

TfmManagerSurvey* fmManagerSurvey = nullptr;

namespace fs = std::filesystem;

namespace {

const char* const kSection = "fmManagerSurvey";
const char* const kTag = "kezTag";

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool SavesWindows() { return KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows; }

void Inform(const std::string& text) { ShowMessageDlg(text, mtInformation, {mbOK}, nullptr, true); }

void ShowException(const std::exception& e) {
    ShowMessageDlg(Format(rstextexception, {ExceptionClassName(e), e.what()}), mtError, {mbOK}, nullptr, true);
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// "YYYY.MM.DD hh:mm:ss.zzz"
std::string DateTimeText(TKezDateTime t) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(t, year, month, day);
    DecodeTime(t, hour, minute, second, ms);
    return Format("%.4d.%.2d.%.2d %.2d:%.2d:%.2d.%.3d", {year, month, day, hour, minute, second, ms});
}

// A name against "prefix*suffix" masks, without regard to case.
bool MatchesMasks(const std::string& name, const std::vector<std::string>& masks) {
    const std::string lower = LowerCaseAscii(name);
    for (const std::string& mask : masks) {
        const std::size_t star = mask.find('*');
        const std::string prefix = mask.substr(0, star), suffix = mask.substr(star + 1);
        if (lower.size() >= prefix.size() + suffix.size() && lower.compare(0, prefix.size(), prefix) == 0 &&
            lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// Case-blind order with a case-sensitive tie-break, so that names differing only in case
// keep a fixed order.
bool FileListLess(const std::string& a, const std::string& b) {
    const std::string la = LowerCaseAscii(a), lb = LowerCaseAscii(b);
    return la != lb ? la < lb : a < b;
}

QTableWidgetItem* Cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(static_cast<int>(align));
    return item;
}

QTableWidget* NewGrid(QWidget* parent, int lastWidth) {
    auto* grid = new QTableWidget(0, 3, parent);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setColumnWidth(0, 30);
    grid->setColumnWidth(2, lastWidth);
    grid->setWordWrap(false);
    grid->setMinimumHeight(40);
    return grid;
}

}  // namespace

QString ShortenFolderText(const QString& path, const QFontMetrics& metrics, int width) {
    auto w = [&metrics](const QString& s) { return metrics.horizontalAdvance(s); };
    if (w(path) <= width) return path;
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    const QString tail = " ... /" + last;
    int n = std::max(0, static_cast<int>(path.size() - tail.size() - 5));
    QString head = path.left(n);
    while (w(head) + w(tail) >= width && n > 0) {
        --n;
        head = path.left(n);
    }
    const QString whole = head + tail;
    QString text = whole;
    for (int i = 1; w(text) > width && i <= whole.size(); ++i) text = "... " + whole.mid(i);
    return text;
}

void TZoneNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const QRect text = o.rect.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QString shown = ShortenFolderText(o.text, o.fontMetrics, text.width());
    const bool selected = (o.state & QStyle::State_Selected) != 0;
    painter->save();
    painter->fillRect(o.rect, selected ? o.palette.brush(QPalette::Highlight) : o.palette.brush(QPalette::Base));
    painter->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(o.font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, shown);
    painter->restore();
}

TfmManagerSurvey::TfmManagerSurvey() {
    setObjectName(kSection);
    auto action = [this](int image, const char* shortcut = nullptr) {
        auto* a = new QAction(this);
        SetActionImageIndex(a, image);
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        return a;
    };
    anZoneAdd = action(2, "Ctrl+Shift+O");
    anZoneAddRecursion = action(2);
    anZoneUpd = action(34);
    anZoneUpdAll = action(34);
    anZoneDel = action(6);
    anZoneDelAll = action(6);
    anZoneState = action(32);
    anZoneFilterRaw = action(-1);
    anZoneFilterStep = action(-1);
    anFitsAdd = action(0, "Ctrl+O");
    anFitsUpd = action(34);
    anFitsDel = action(4);
    anFitsState = action(32);
    miZoneSearchModeStep = new QAction(this);
    miZoneSearchModeStep->setCheckable(true);
    miZoneSearchModeStep->setChecked(true);
    const std::pair<QAction*, void (TfmManagerSurvey::*)()> handlers[] = {
        {anZoneAdd, &TfmManagerSurvey::anZoneAddExecute},
        {anZoneAddRecursion, &TfmManagerSurvey::anZoneAddRecursionExecute},
        {anZoneUpd, &TfmManagerSurvey::anZoneUpdExecute},
        {anZoneUpdAll, &TfmManagerSurvey::anZoneUpdAllExecute},
        {anZoneDel, &TfmManagerSurvey::anZoneDelExecute},
        {anZoneDelAll, &TfmManagerSurvey::anZoneDelAllExecute},
        {anZoneState, &TfmManagerSurvey::anZoneStateExecute},
        {anZoneFilterRaw, &TfmManagerSurvey::anZoneFilterRawExecute},
        {anZoneFilterStep, &TfmManagerSurvey::anZoneFilterStepExecute},
        {anFitsAdd, &TfmManagerSurvey::anFitsAddExecute},
        {anFitsUpd, &TfmManagerSurvey::anFitsUpdExecute},
        {anFitsDel, &TfmManagerSurvey::anFitsDelExecute},
        {anFitsState, &TfmManagerSurvey::anFitsStateExecute},
    };
    for (const auto& [a, h] : handlers) connect(a, &QAction::triggered, this, [this, h = h] { (this->*h)(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addActions({anZoneAdd, anZoneAddRecursion});
    QAction* stepSeparator = PopupMenu1->addSeparator();
    PopupMenu1->addAction(miZoneSearchModeStep);
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({anZoneUpd, anZoneUpdAll});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({anZoneDel, anZoneDelAll});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({anZoneFilterRaw, anZoneFilterStep});
    stepSeparator->setProperty(kTag, 10);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->addActions({anFitsAdd, anFitsUpd, anFitsDel, anFitsState});

    auto dropDown = [this](int tag) {
        auto* b = new QToolButton(this);
        b->setProperty(kTag, tag);
        b->setAutoRaise(true);
        b->setPopupMode(QToolButton::DelayedPopup);
        connect(b, &QToolButton::clicked, this, [this, b] { ToolBar1ButtonClick(b); });
        return b;
    };
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    auto* tb1 = new QHBoxLayout(ToolBar1);
    tb1->setContentsMargins(0, 0, 0, 0);
    tb1->setSpacing(0);
    ToolButton1 = dropDown(10);
    ToolButton2 = dropDown(11);
    ToolButton3 = dropDown(12);
    ToolButton4 = new QToolButton(this);
    ToolButton4->setDefaultAction(anZoneState);
    ToolButton4->setAutoRaise(true);
    ToolButton5 = dropDown(30);
    const QStyle* st = style();
    ToolButton1->setIcon(st->standardIcon(QStyle::SP_DirOpenIcon));
    ToolButton2->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    ToolButton3->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    ToolButton5->setIcon(st->standardIcon(QStyle::SP_FileDialogListView));
    for (QToolButton* b : {ToolButton1, ToolButton2, ToolButton3, ToolButton4, ToolButton5}) tb1->addWidget(b);
    tb1->addStretch(1);
    ToolBar2 = new QWidget(this);
    ToolBar2->setObjectName("ToolBar2");
    auto* tb2 = new QHBoxLayout(ToolBar2);
    tb2->setContentsMargins(0, 0, 0, 0);
    tb2->setSpacing(0);
    for (QAction* a : {anFitsAdd, anFitsUpd, anFitsDel, anFitsState}) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        tb2->addWidget(b);
    }
    tb2->addStretch(1);

    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    StringGrid1 = NewGrid(this, 100);
    StringGrid2 = NewGrid(this, 180);
    StringGrid1->setItemDelegateForColumn(1, new TZoneNameDelegate(StringGrid1));
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        for (QAction* a : PopupMenu1->actions()) a->setVisible(true);
        PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at));
    });
    connect(StringGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(StringGrid2->viewport()->mapToGlobal(at)); });
    connect(StringGrid1, &QTableWidget::itemSelectionChanged, this, [this] {
        if (gridLock_ == 0) StringGrid1Selection(SelectedRow(StringGrid1));
    });
    connect(StringGrid2, &QTableWidget::itemSelectionChanged, this, [this] {
        if (gridLock_ == 0) StringGrid2Selection(SelectedRow(StringGrid2));
    });
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid2->viewport()->installEventFilter(this);

    auto* upper = new QWidget(this);
    auto* ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    ul->setSpacing(2);
    ul->addWidget(Label1);
    ul->addWidget(ToolBar1);
    ul->addWidget(StringGrid1, 1);
    auto* lower = new QWidget(this);
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(2);
    ll->addWidget(Label2);
    ll->addWidget(ToolBar2);
    ll->addWidget(StringGrid2, 1);
    upper->setMinimumHeight(80);
    lower->setMinimumHeight(80);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(upper);
    Splitter1->addWidget(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(Splitter1);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1->setNameFilters({"Fits (*.fits *.fts *.fit)",
                                 "Fits STEP (STEP*.fits STEP*.fts STEP*.fit Step*.fits Step*.fts Step*.fit)",
                                 "*.* (*)"});
    OpenDialog1->selectNameFilter(OpenDialog1->nameFilters().value(1));
    SelectDirectoryDialog1 = new QFileDialog(this);
    SelectDirectoryDialog1->setOption(QFileDialog::DontUseNativeDialog);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly);
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);

    SetZoneActionsEnabled(false);
    UpdateFitsGridColor();
    if (KezSurvey) {
        auto& e = KezSurvey->Events;
        e.AddHandler(MakeSurveyHandler(&TfmManagerSurvey::ZonCreateHandler, this), evnZonCreate);
        e.AddHandler(MakeSurveyHandler(&TfmManagerSurvey::ZonStateHandler, this), evnZonState);
        e.AddHandler(MakeSurveyHandler(&TfmManagerSurvey::ZonFreeHandler, this), evnZonFree);
        e.AddHandler(MakeSurveyHandler(&TfmManagerSurvey::FitCreateHandler, this), evnFitCreate);
        e.AddHandler(MakeSurveyHandler(&TfmManagerSurvey::FitStateHandler, this), evnFitState);
        e.AddHandler(MakeSurveyHandler(&TfmManagerSurvey::FitFreeHandler, this), evnFitFree);
    }
}

void TfmManagerSurvey::FreeDock() {
    FileList.clear();
    if (KezSurvey) {
        auto& e = KezSurvey->Events;
        e.RemoveHandler(MakeSurveyHandler(&TfmManagerSurvey::ZonCreateHandler, this), evnZonCreate);
        e.RemoveHandler(MakeSurveyHandler(&TfmManagerSurvey::ZonStateHandler, this), evnZonState);
        e.RemoveHandler(MakeSurveyHandler(&TfmManagerSurvey::ZonFreeHandler, this), evnZonFree);
        e.RemoveHandler(MakeSurveyHandler(&TfmManagerSurvey::FitCreateHandler, this), evnFitCreate);
        e.RemoveHandler(MakeSurveyHandler(&TfmManagerSurvey::FitStateHandler, this), evnFitState);
        e.RemoveHandler(MakeSurveyHandler(&TfmManagerSurvey::FitFreeHandler, this), evnFitFree);
    }
    TfmFormDock::FreeDock();
}

void TfmManagerSurvey::SetZoneActionsEnabled(bool enabled) {
    for (QAction* a : {anZoneUpd, anZoneUpdAll, anZoneDel, anZoneDelAll, anZoneState, anZoneFilterRaw,
                       anZoneFilterStep, anFitsUpd, anFitsDel, anFitsState})
        SetActionEnabled(a, enabled);
    for (QToolButton* b : {ToolButton2, ToolButton3, ToolButton5}) b->setEnabled(enabled);
}

// ---- the long steps behind the progress panel ----

void TfmManagerSurvey::ActivateFits(TKezFits* fits, const std::string& caption, const std::string& text) {
    ShowProgress(caption, text, -1, true, nullptr);
    try {
        fits->SetActive(true);
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
}

void TfmManagerSurvey::ActivateZone(TKezZone* zone, const std::string& caption, const std::string& text) {
    ShowProgress(caption, text, -1, true, nullptr);
    try {
        zone->SetActive(true);
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
}

void TfmManagerSurvey::SaveObjects(const std::string& caption, const std::string& text) {
    ShowProgress(caption, text, -1, true, nullptr);
    try {
        if (KezObjects) KezObjects->SaveAll();
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
}

bool TfmManagerSurvey::AskSaveObjects(const std::string& title, const std::string& name,
                                      const std::string& saveCaption) {
    if (!KezObjects || !KezObjects->Modified()) return true;
    const int answer = ShowMessageDlg(title + ":\r\n" + name + "\r\n\r\n" + rstextobjectssave + "?", mtConfirmation,
                                      {mbYes, mbNo, mbCancel}, nullptr, true);
    if (answer == mrNo) return true;
    if (answer != mrYes) return false;
    try {
        SaveObjects(saveCaption.empty() ? title : saveCaption, name);
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
    // A save that left changes behind must not let what follows lose them.
    if (KezObjects->Modified()) {
        ShowMessageDlg(rstextobjectswerechanged, mtError, {mbOK}, nullptr, true);
        return false;
    }
    return true;
}

// ---- opening ----

void TfmManagerSurvey::AddToFileList(const std::string& path) {
    const auto at = std::lower_bound(FileList.begin(), FileList.end(), path, FileListLess);
    if (at != FileList.end() && *at == path) return;
    FileList.insert(at, path);
}

void TfmManagerSurvey::anZoneAddExecute() { AddSeries(false); }

void TfmManagerSurvey::anZoneAddRecursionExecute() { AddSeries(true); }

void TfmManagerSurvey::AddSeries(bool recursive) {
    FileList.clear();
    const bool stepOnly = miZoneSearchModeStep->isChecked();
    std::string title =
        GetAppName() + ". " + (recursive ? rsfmmanagersurveyanzoneaddrecursion : rsfmmanagersurveyanzoneadd);
    // A window title holds one line: a line feed would be drawn as a box.
    if (stepOnly) title += " - " + rsfmmanagersurveymizonesearchmodestep;
    SelectDirectoryDialog1->setWindowTitle(Q(title));
    SelectDirectoryDialog1->setDirectory(Q(LastDir));
    if (SelectDirectoryDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = SelectDirectoryDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    const std::string folder = WithSlash(chosen.first().toStdString());
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        LastDir = folder;
        std::vector<std::string> masks{"*.fits", "*.fts", "*.fit"};
        if (stepOnly)
            for (std::string& m : masks) m = "step" + m;
        ShowProgress(rstextfitssearching, "", -1, true, nullptr);
        try {
            bool stop = false;
            std::function<void(const std::string&)> search = [&](const std::string& dir) {
                GetProgress()->SetText(dir);
                if (GetProgress()->Canceled()) {
                    stop = true;
                    return;
                }
                std::vector<std::string> subfolders;
                std::error_code err;
                for (const auto& entry : fs::directory_iterator(dir, err)) {
                    const std::string name = entry.path().filename().string();
                    std::error_code e2;
                    if (entry.is_directory(e2)) {
                        // Links to folders are not followed: a link loop would never end.
                        if (recursive && !entry.is_symlink(e2)) subfolders.push_back(entry.path().string() + "/");
                    } else if (entry.is_regular_file(e2) && MatchesMasks(name, masks)) {
                        AddToFileList(entry.path().string());
                    }
                }
                std::sort(subfolders.begin(), subfolders.end());
                for (const std::string& sub : subfolders) {
                    if (stop) return;
                    search(sub);
                }
            };
            search(folder);
        } catch (...) {
            GetProgress()->Finish();
            throw;
        }
        GetProgress()->Finish();
    }
    if (FileList.empty()) {
        Inform(rstextfitssearchingcomplete + "\r\n" + Format(rstextfitsfound, {0}));
        return;
    }
    const std::vector<std::string> files = std::move(FileList);
    FileList.clear();
    LoadFrames(files);
}

void TfmManagerSurvey::anFitsAddExecute() {
    OpenDialog1->setWindowTitle(Q(GetAppName() + ". " + rsfmmanagersurveyanfitsadd));
    OpenDialog1->setDirectory(Q(LastDir));
    if (OpenDialog1->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenDialog1->selectedFiles();
    if (chosen.isEmpty()) return;
    LastDir = ExtractFilePath(chosen.first().toStdString());
    FileList.clear();
    for (const QString& f : chosen) AddToFileList(f.toStdString());
    const std::vector<std::string> files = std::move(FileList);
    FileList.clear();
    LoadFrames(files);
}

void TfmManagerSurvey::LoadFrames(const std::vector<std::string>& files) {
    if (files.empty() || !KezSurvey) return;
    std::vector<TKezFits*> added;
    const std::size_t n = files.size();
    ShowProgress(rstextfitsloading, "", 0, true, nullptr);
    try {
        for (std::size_t i = 0; i < n; ++i) {
            TfrProgress* panel = GetProgress();
            if (panel->Canceled()) break;
            panel->SetText(ExtractFileName(files[i]));
            if (!KezSurvey->FindFits(files[i])) {
                try {
                    added.push_back(KezSurvey->AddFits(files[i]));
                } catch (const std::exception& e) {
                    const int answer = ShowMessageDlg(Format(rstextexception, {ExceptionClassName(e), e.what()}),
                                                      mtError, {mbIgnore, mbAbort}, nullptr, true);
                    if (answer == mrAbort) break;
                }
            }
            GetProgress()->SetPosition(static_cast<int>(std::lround(double(i + 1) / double(n) * 100)));
        }
    } catch (...) {
        GetProgress()->Finish();
        throw;
    }
    GetProgress()->Finish();
    // A frame that failed to open may leave its new series empty.
    for (int32_t z = KezSurvey->ZoneCount() - 1; z >= 0; --z)
        if (KezSurvey->GetZone(z)->FitsCount(fkAll) == 0) KezSurvey->GetZone(z)->Release();

    TKezFits* chosen = nullptr;
    for (TKezFits* f : added) {
        if (!chosen) {
            chosen = f;
            continue;
        }
        const int32_t zf = f->GetZone()->GetIndex(), zc = chosen->GetZone()->GetIndex();
        if (zf < zc || (zf == zc && f->GetIndex(fkAll) < chosen->GetIndex(fkAll))) chosen = f;
    }
    if (!chosen) return;
    const std::string name = chosen->GetFileName();
    const std::string done = rstextfitsloadingcomplete + "\n\n" + rstextfitsactivatecomplete + ":" + "\n" + name;
    TKezZone* zone = chosen->GetZone();
    if (zone->IsActive()) {
        chosen->SetActive(true);
        Inform(done);
        return;
    }
    TKezZone* other = KezSurvey->GetActiveZone();
    const bool warn = other && KezObjects && KezObjects->Modified();
    std::string text = rstextfitsactivate + ":\r\n" + name;
    if (warn) text += "\n\n" + rstextobjectswillsave;
    const int answer =
        ShowMessageDlg(text, warn ? mtWarning : mtConfirmation, {mbYes, mbNo, mbCancel}, nullptr, true);
    std::string final = rstextfitsloadingcomplete;
    if (answer == mrYes) {
        if (warn) {
            KezObjects->SaveAll();
            if (KezObjects->Modified()) {
                ShowMessageDlg(rstextobjectswerechanged, mtError, {mbOK}, nullptr, true);
                return;
            }
        }
        ActivateFits(chosen, rstextfitsactivate, name);
        final = done;
    }
    Inform(final);
}

// ---- commands on frames ----

void TfmManagerSurvey::anFitsUpdExecute() {
    TKezFits* fits = FitsOfRow(SelectedRow(StringGrid2));
    if (!fits || !KezSurvey) return;
    TKezZone* zone = fits->GetZone();
    const std::string path = fits->GetFileName();
    if (zone->IsActive()) {
        if (fits->IsSingle() && !AskSaveObjects(rstextzoneupdating, zone->GetFolder())) return;
        const bool wasActive = fits->IsActive();
        fits->Release();
        TKezFits* again = KezSurvey->AddFits(path);
        TKezZone* now = again->GetZone();
        // A series closed with its only frame comes back inactive.
        if (!now->IsActive()) ActivateZone(now, rstextzoneactivate, now->GetFolder());
        if (wasActive)
            again->SetActive(true);
        else if (shownZone_ == now)
            SelectFitsRow(again->GetIndex(fkAll));
    } else {
        fits->Release();
        TKezFits* again = KezSurvey->AddFits(path);
        TKezZone* now = again->GetZone();
        SelectZoneRow(now->GetIndex(), false);
        SelectFitsRow(again->GetIndex(fkAll));
    }
    Inform(rstextfitsupdatingcomplete + ":\r\n" + path);
}

void TfmManagerSurvey::anFitsDelExecute() {
    TKezFits* fits = FitsOfRow(SelectedRow(StringGrid2));
    if (!fits) return;
    TKezZone* zone = fits->GetZone();
    if (!zone->IsActive()) {
        fits->Release();
        return;
    }
    const bool single = fits->IsSingle();
    if (single && !AskSaveObjects(rstextfitsclosing, fits->GetFileName())) return;
    TKezFits* next = nullptr;
    if (fits->IsActive() && !single) {
        const int32_t i = fits->GetIndex(fkAll);
        next = zone->GetFits(i + 1 < zone->FitsCount(fkAll) ? i + 1 : i - 1, fkAll);
    }
    fits->Release();
    if (next) next->SetActive(true);
}

void TfmManagerSurvey::anFitsStateExecute() {
    TKezFits* fits = FitsOfRow(SelectedRow(StringGrid2));
    if (!fits || !KezSurvey) return;
    if (fits->GetZone()->IsActive()) {
        fits->SetActive(!fits->IsActive());
        return;
    }
    if (TKezZone* active = KezSurvey->GetActiveZone())
        if (!AskSaveObjects(rstextzonedeactivate, active->GetFolder())) return;
    const std::string name = fits->GetFileName();
    ActivateFits(fits, rstextfitsactivate, name);
    Inform(rstextfitsactivatecomplete + ":\r\n" + name);
}

// ---- commands on series ----

void TfmManagerSurvey::anZoneUpdExecute() {
    TKezZone* zone = ZoneOfRow(SelectedRow(StringGrid1));
    if (!zone || !KezSurvey) return;
    const std::string folder = zone->GetFolder();
    const bool wasActive = zone->IsActive();
    if (wasActive && !AskSaveObjects(rstextzoneupdating, folder)) return;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < zone->FitsCount(fkAll); ++i) paths.push_back(zone->GetFits(i, fkAll)->GetFileName());
    const TKezFits* activeFits = zone->GetActiveFits();
    const std::string activeName = activeFits ? activeFits->GetFileName() : std::string();
    zone->Release();
    for (const std::string& p : paths) KezSurvey->AddFits(p);
    TKezZone* again = KezSurvey->FindZone(folder);
    if (again) {
        if (wasActive) {
            TKezFits* f = activeName.empty() ? nullptr : again->FindFits(activeName);
            if (f)
                ActivateFits(f, rstextfitsactivate, activeName);
            else
                ActivateZone(again, rstextzoneactivate, folder);
        } else {
            SelectZoneRow(again->GetIndex(), false);
        }
    }
    Inform(rstextzoneupdatingcomplete + ":\r\n" + folder);
}

void TfmManagerSurvey::anZoneUpdAllExecute() {
    if (!KezSurvey || KezSurvey->ZoneCount() == 0) return;
    TKezZone* active = KezSurvey->GetActiveZone();
    if (active && !AskSaveObjects(rstextzoneupdating, active->GetFolder())) return;
    std::vector<std::string> paths;
    for (int32_t z = 0; z < KezSurvey->ZoneCount(); ++z) {
        const TKezZone* zone = KezSurvey->GetZone(z);
        for (int32_t i = 0; i < zone->FitsCount(fkAll); ++i) paths.push_back(zone->GetFits(i, fkAll)->GetFileName());
    }
    const std::string activeFolder = active ? active->GetFolder() : std::string();
    const TKezFits* activeFits = active ? active->GetActiveFits() : nullptr;
    const std::string activeName = activeFits ? activeFits->GetFileName() : std::string();
    KezSurvey->CloseAll();
    for (const std::string& p : paths) KezSurvey->AddFits(p);
    if (!activeFolder.empty()) {
        TKezFits* f = activeName.empty() ? nullptr : KezSurvey->FindFits(activeName);
        if (f)
            ActivateFits(f, rstextfitsactivate, activeName);
        else if (TKezZone* again = KezSurvey->FindZone(activeFolder))
            ActivateZone(again, rstextzoneactivate, activeFolder);
    }
    Inform(rstextzoneallupdatingcomplete);
}

void TfmManagerSurvey::anZoneDelExecute() {
    TKezZone* zone = ZoneOfRow(SelectedRow(StringGrid1));
    if (!zone) return;
    if (zone->IsActive() && !AskSaveObjects(rstextzoneclosing, zone->GetFolder())) return;
    zone->Release();
}

void TfmManagerSurvey::anZoneDelAllExecute() {
    if (!KezSurvey || KezSurvey->ZoneCount() == 0) return;
    TKezZone* active = KezSurvey->GetActiveZone();
    if (!AskSaveObjects(rstextzoneclosing, active ? active->GetFolder() : std::string())) return;
    KezSurvey->CloseAll();
    Inform(rstextzoneallclosingcomplete);
}

void TfmManagerSurvey::anZoneStateExecute() {
    TKezZone* zone = ZoneOfRow(SelectedRow(StringGrid1));
    if (!zone || !KezSurvey) return;
    TKezZone* active = KezSurvey->GetActiveZone();
    const std::string name = zone->IsActive() ? zone->GetFolder() : (active ? active->GetFolder() : std::string());
    if (!AskSaveObjects(rstextzonedeactivate, name)) return;
    if (zone->IsActive()) {
        zone->SetActive(false);
        return;
    }
    if (zone->FitsCount(fkAll) > 0) ActivateFits(zone->GetFits(0, fkAll), rstextzoneactivate, zone->GetFolder());
}

void TfmManagerSurvey::anZoneFilterRawExecute() { FilterZone(ZoneOfRow(SelectedRow(StringGrid1)), fkRaw); }

void TfmManagerSurvey::anZoneFilterStepExecute() { FilterZone(ZoneOfRow(SelectedRow(StringGrid1)), fkStep); }

void TfmManagerSurvey::FilterZone(TKezZone* zone, int kind) {
    if (!zone) return;
    const int32_t n = zone->FitsCount(kind);
    if (n == 0) return;
    const std::string folder = zone->GetFolder();
    if (n == zone->FitsCount(fkAll)) {
        if (zone->IsActive() && !AskSaveObjects(rstextzoneclosing, folder, rstextzonedeactivate)) return;
        zone->Release();
        Inform(rstextzoneclosingcomplete + ":\r\n" + folder);
        return;
    }
    TKezFits* chosen = nullptr;
    const TKezFits* active = zone->GetActiveFits();
    if (active && active->GetKind() == kind) {
        for (int32_t i = 0; i < zone->FitsCount(fkAll) && !chosen; ++i)
            if (zone->GetFits(i, fkAll)->GetKind() != kind) chosen = zone->GetFits(i, fkAll);
    }
    for (int32_t i = n - 1; i >= 0; --i) zone->RemoveFits(i, kind);
    if (chosen) chosen->SetActive(true);
    Inform(Format(rstextzonefiltercomplete, {folder, n}));
}

// ---- tool bar, clicks and selection ----

void TfmManagerSurvey::ToolBar1ButtonClick(QToolButton* button) {
    const int tag = button ? button->property(kTag).toInt() : 0;
    std::vector<QAction*> shown;
    switch (tag) {
        case 10: shown = {anZoneAdd, anZoneAddRecursion, miZoneSearchModeStep}; break;
        case 11: shown = {anZoneUpd, anZoneUpdAll}; break;
        case 12: shown = {anZoneDel, anZoneDelAll}; break;
        case 30: shown = {anZoneFilterRaw, anZoneFilterStep}; break;
        default: return;
    }
    for (QAction* a : PopupMenu1->actions()) {
        const bool own = std::find(shown.begin(), shown.end(), a) != shown.end();
        // The separator before the STEP switch belongs to the first button.
        a->setVisible(own || (tag == 10 && a->property(kTag).toInt() == 10));
    }
    PopupMenu1->popup(button->mapToGlobal(QPoint(0, button->height())));
}

bool TfmManagerSurvey::eventFilter(QObject* watched, QEvent* event) {
    // A press on the number column of a row is a click on the row's header: it selects
    // the row without the selection's own effect and changes the row's state.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == StringGrid1->viewport() || watched == StringGrid2->viewport())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QTableWidget* grid = watched == StringGrid1->viewport() ? StringGrid1 : StringGrid2;
        const QModelIndex at = grid->indexAt(mouse->pos());
        if (mouse->button() == Qt::LeftButton && at.isValid() && at.column() == 0) {
            if (grid == StringGrid1)
                StringGrid1HeaderClick(at.row());
            else
                StringGrid2HeaderClick(at.row());
            return true;
        }
    }
    return TfmFormDock::eventFilter(watched, event);
}

void TfmManagerSurvey::StringGrid1HeaderClick(int row) {
    if (!ZoneOfRow(row)) return;
    SelectRow(StringGrid1, row);
    SelectZoneRow(row, false);
    anZoneStateExecute();
}

void TfmManagerSurvey::StringGrid2HeaderClick(int row) {
    if (!FitsOfRow(row)) return;
    SelectFitsRow(row);
    anFitsStateExecute();
}

void TfmManagerSurvey::StringGrid1Selection(int row) { SelectZoneRow(row, true); }

void TfmManagerSurvey::StringGrid2Selection(int row) {
    TKezFits* fits = FitsOfRow(row);
    if (fits && fits->GetZone()->IsActive()) fits->SetActive(true);
}

// ---- grids ----

TKezZone* TfmManagerSurvey::ZoneOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(zoneRows_.size()) ? zoneRows_[static_cast<std::size_t>(row)] : nullptr;
}

TKezFits* TfmManagerSurvey::FitsOfRow(int row) const {
    return row >= 0 && row < static_cast<int>(fitsRows_.size()) ? fitsRows_[static_cast<std::size_t>(row)] : nullptr;
}

int TfmManagerSurvey::SelectedRow(QTableWidget* grid) const {
    const QList<QTableWidgetSelectionRange> ranges = grid->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void TfmManagerSurvey::SelectRow(QTableWidget* grid, int row) {
    ++gridLock_;
    if (row < 0)
        grid->clearSelection();
    else
        grid->selectRow(row);
    --gridLock_;
}

void TfmManagerSurvey::RenumberRows(QTableWidget* grid, int from) {
    const bool zones = grid == StringGrid1;
    for (int r = std::max(0, from); r < grid->rowCount(); ++r) {
        const bool active = zones ? ZoneOfRow(r)->IsActive() : FitsOfRow(r)->IsActive();
        grid->setItem(r, 0, Cell(Q(Format("%.2d", {r + 1}) + (active ? "!" : ""))));
    }
}

void TfmManagerSurvey::SetZoneCounts(int row, int raw, int step) {
    StringGrid1->setItem(row, 2, Cell(Q(Format("%d:%d", {raw, step})), Qt::AlignCenter));
    QTableWidgetItem* name = StringGrid1->item(row, 1);
    const QString tip = name ? name->text() : QString();
    for (int c = 0; c < 3; ++c)
        if (QTableWidgetItem* item = StringGrid1->item(row, c)) item->setToolTip(tip);
}

void TfmManagerSurvey::InsertZoneRow(TKezZone* zone) {
    const int row = std::clamp(static_cast<int>(zone->GetIndex()), 0, StringGrid1->rowCount());
    ++gridLock_;
    zoneRows_.insert(zoneRows_.begin() + row, zone);
    StringGrid1->insertRow(row);
    StringGrid1->setItem(row, 1, Cell(Q(WithoutSlash(zone->GetFolder()))));
    --gridLock_;
    UpdateZoneRow(row);
    RenumberRows(StringGrid1, row + 1);
}

void TfmManagerSurvey::UpdateZoneRow(int row) {
    TKezZone* zone = ZoneOfRow(row);
    if (!zone) return;
    StringGrid1->setItem(row, 0, Cell(Q(Format("%.2d", {row + 1}) + (zone->IsActive() ? "!" : ""))));
    SetZoneCounts(row, zone->FitsCount(fkRaw), zone->FitsCount(fkStep));
}

void TfmManagerSurvey::DeleteZoneRow(int row) {
    if (!ZoneOfRow(row)) return;
    ++gridLock_;
    if (zoneRows_[static_cast<std::size_t>(row)] == shownZone_) {
        shownZone_ = nullptr;
        fitsRows_.clear();
        StringGrid2->setRowCount(0);
    }
    zoneRows_.erase(zoneRows_.begin() + row);
    StringGrid1->removeRow(row);
    --gridLock_;
    RenumberRows(StringGrid1, row);
}

void TfmManagerSurvey::SelectZoneRow(int row, bool byUser) {
    TKezZone* zone = ZoneOfRow(row);
    if (SelectedRow(StringGrid1) != row) SelectRow(StringGrid1, row);
    if (zone == shownZone_) return;
    shownZone_ = zone;
    FillFitsGrid();
    UpdateFitsGridColor();
    if (byUser && zone)
        if (TKezFits* active = zone->GetActiveFits()) SelectFitsRow(active->GetIndex(fkAll));
}

void TfmManagerSurvey::FillFitsGrid() {
    ++gridLock_;
    fitsRows_.clear();
    StringGrid2->setRowCount(0);
    if (shownZone_) {
        for (int32_t i = 0; i < shownZone_->FitsCount(fkAll); ++i) fitsRows_.push_back(shownZone_->GetFits(i, fkAll));
        StringGrid2->setRowCount(static_cast<int>(fitsRows_.size()));
        for (int r = 0; r < StringGrid2->rowCount(); ++r) UpdateFitsRow(r);
    }
    --gridLock_;
}

void TfmManagerSurvey::InsertFitsRow(TKezFits* fits) {
    const int row = std::clamp(static_cast<int>(fits->GetIndex(fkAll)), 0, StringGrid2->rowCount());
    ++gridLock_;
    fitsRows_.insert(fitsRows_.begin() + row, fits);
    StringGrid2->insertRow(row);
    --gridLock_;
    UpdateFitsRow(row);
    RenumberRows(StringGrid2, row + 1);
}

void TfmManagerSurvey::UpdateFitsRow(int row) {
    const TKezFits* fits = FitsOfRow(row);
    if (!fits) return;
    StringGrid2->setItem(row, 0, Cell(Q(Format("%.2d", {row + 1}) + (fits->IsActive() ? "!" : ""))));
    StringGrid2->setItem(row, 1, Cell(Q(ExtractFileName(fits->GetFileName()))));
    StringGrid2->setItem(row, 2,
                         Cell(fits->ObsTimeValid() ? Q(DateTimeText(fits->GetObsTime())) : QString(), Qt::AlignCenter));
}

void TfmManagerSurvey::DeleteFitsRow(int row) {
    if (!FitsOfRow(row)) return;
    ++gridLock_;
    fitsRows_.erase(fitsRows_.begin() + row);
    StringGrid2->removeRow(row);
    --gridLock_;
    RenumberRows(StringGrid2, row);
}

void TfmManagerSurvey::SelectFitsRow(int row) { SelectRow(StringGrid2, FitsOfRow(row) ? row : -1); }

void TfmManagerSurvey::UpdateFitsGridColor() {
    const bool active = shownZone_ && shownZone_->IsActive();
    QPalette p = StringGrid1->palette();
    const QColor grey = p.color(QPalette::Disabled, QPalette::Text);
    if (!active) {
        p.setColor(QPalette::Text, grey);
        p.setColor(QPalette::Highlight, grey);
    }
    StringGrid2->setPalette(p);
}

// ---- survey events ----

void TfmManagerSurvey::ZonCreateHandler(const TKezSurveyEventArgs& args) {
    if (!args.Zone) return;
    InsertZoneRow(args.Zone);
    if (zoneRows_.size() == 1) SetZoneActionsEnabled(true);
}

void TfmManagerSurvey::ZonStateHandler(const TKezSurveyEventArgs& args) {
    const auto it = std::find(zoneRows_.begin(), zoneRows_.end(), args.Zone);
    if (it == zoneRows_.end()) return;
    const int row = static_cast<int>(it - zoneRows_.begin());
    UpdateZoneRow(row);
    if (args.State)
        SelectZoneRow(row, false);
    // A series shown but not selected again keeps its rows; only the colours follow.
    UpdateFitsGridColor();
}

void TfmManagerSurvey::ZonFreeHandler(const TKezSurveyEventArgs& args) {
    const auto it = std::find(zoneRows_.begin(), zoneRows_.end(), args.Zone);
    if (it == zoneRows_.end()) return;
    if (zoneRows_.size() == 1) SetZoneActionsEnabled(false);
    DeleteZoneRow(static_cast<int>(it - zoneRows_.begin()));
    UpdateFitsGridColor();
    const int selected = SelectedRow(StringGrid1);
    if (selected >= 0) SelectZoneRow(selected, false);
}

void TfmManagerSurvey::FitCreateHandler(const TKezSurveyEventArgs& args) {
    TKezFits* fits = args.Fits;
    if (!fits) return;
    const auto it = std::find(zoneRows_.begin(), zoneRows_.end(), fits->GetZone());
    if (it != zoneRows_.end()) UpdateZoneRow(static_cast<int>(it - zoneRows_.begin()));
    if (fits->GetZone() == shownZone_) InsertFitsRow(fits);
}

void TfmManagerSurvey::FitStateHandler(const TKezSurveyEventArgs& args) {
    TKezFits* fits = args.Fits;
    if (!fits || fits->GetZone() != shownZone_) return;
    const auto it = std::find(fitsRows_.begin(), fitsRows_.end(), fits);
    if (it == fitsRows_.end()) return;
    const int row = static_cast<int>(it - fitsRows_.begin());
    UpdateFitsRow(row);
    if (args.State) SelectFitsRow(row);
}

void TfmManagerSurvey::FitFreeHandler(const TKezSurveyEventArgs& args) {
    TKezFits* fits = args.Fits;
    if (!fits) return;
    TKezZone* zone = fits->GetZone();
    const auto it = std::find(zoneRows_.begin(), zoneRows_.end(), zone);
    // The frame still counts in its series: the counts less the frame being freed.
    if (it != zoneRows_.end()) {
        const int raw = zone->FitsCount(fkRaw) - (fits->GetKind() == fkRaw ? 1 : 0);
        const int step = zone->FitsCount(fkStep) - (fits->GetKind() == fkStep ? 1 : 0);
        SetZoneCounts(static_cast<int>(it - zoneRows_.begin()), raw, step);
    }
    if (zone != shownZone_) return;
    const auto row = std::find(fitsRows_.begin(), fitsRows_.end(), fits);
    if (row != fitsRows_.end()) DeleteFitsRow(static_cast<int>(row - fitsRows_.begin()));
}

// ---- settings and texts ----

void TfmManagerSurvey::SaveSettings() {
    TfmFormDock::SaveSettings();
    if (!SavesWindows()) return;
    TStorIni& ini = *KezProfile->Ini;
    ini.WriteString(kSection, "InitialDir", LastDir);
    ini.WriteInteger(kSection, "SplitterPosition", Splitter1->sizes().value(0));
    ini.WriteInteger(kSection, "OpenDialog1.FilterIndex",
                     static_cast<int>(OpenDialog1->nameFilters().indexOf(OpenDialog1->selectedNameFilter())) + 1);
    ini.WriteBool(kSection, "ZoneSearchModeStep", miZoneSearchModeStep->isChecked());
}

void TfmManagerSurvey::LoadSettings() {
    TfmFormDock::LoadSettings();
    if (!SavesWindows()) return;
    const TStorIni& ini = *KezProfile->Ini;
    LastDir = ini.ReadString(kSection, "InitialDir", LastDir);
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int position = ini.ReadInteger(kSection, "SplitterPosition", sizes.value(0));
    if (total > 0) Splitter1->setSizes({position, std::max(80, total - position)});
    const int filter = ini.ReadInteger(kSection, "OpenDialog1.FilterIndex", 1);
    const QStringList filters = OpenDialog1->nameFilters();
    if (filter >= 1 && filter <= filters.size()) OpenDialog1->selectNameFilter(filters.value(filter - 1));
    miZoneSearchModeStep->setChecked(ini.ReadBool(kSection, "ZoneSearchModeStep", miZoneSearchModeStep->isChecked()));
    OpenDialog1->setDirectory(Q(LastDir));
    SelectDirectoryDialog1->setDirectory(Q(LastDir));
}

void TfmManagerSurvey::UpdateLanguage() {
    SetCaption(rsfmmanagersurveycaption);
    Label1->setText(Q(rstextzones));
    Label2->setText(Q(rstextfits));
    SetActionText(anZoneAdd, rsfmmanagersurveyanzoneadd);
    SetActionText(anZoneAddRecursion, rsfmmanagersurveyanzoneaddrecursion);
    SetActionText(anZoneUpd, rsfmmanagersurveyanzoneupd);
    SetActionText(anZoneUpdAll, rsfmmanagersurveyanzoneupdall);
    SetActionText(anZoneDel, rsfmmanagersurveyanzonedel);
    SetActionText(anZoneDelAll, rsfmmanagersurveyanzonedelall);
    SetActionText(anZoneState, rsfmmanagersurveyanzonestate);
    SetActionText(anZoneFilterRaw, rsfmmanagersurveyanzonefilterraw);
    SetActionText(anZoneFilterStep, rsfmmanagersurveyanzonefilterstep);
    SetActionText(anFitsAdd, rsfmmanagersurveyanfitsadd);
    SetActionText(anFitsUpd, rsfmmanagersurveyanfitsupd);
    SetActionText(anFitsDel, rsfmmanagersurveyanfitsdel);
    SetActionText(anFitsState, rsfmmanagersurveyanfitsstate);
    miZoneSearchModeStep->setText(Q(rsfmmanagersurveymizonesearchmodestep));
    ToolButton1->setToolTip(Q(rsfmmanagersurveyanzoneadd));
    ToolButton2->setToolTip(Q(rsfmmanagersurveyanzoneupd));
    ToolButton3->setToolTip(Q(rsfmmanagersurveyanzonedel));
    ToolButton5->setToolTip(Q(rsfmmanagersurveyanzonefilter));
    StringGrid1->setHorizontalHeaderLabels({"#", Q(rstextname), "RAW:STEP"});
    StringGrid2->setHorizontalHeaderLabels({"#", Q(rstextname), "DateTime"});
    TfmFormDock::UpdateLanguage();
}
