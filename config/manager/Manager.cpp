/*
 * Runs the editor's main window around a single parameter tree, which the schema loader builds at
 * start-up and which lives as long as the window. Opening, creating and updating a configuration
 * all refill that tree through _loadXML, and saving writes it back through _writeXML, with
 * configPath naming the file to use. The result of a load travels as sig_configOpened(bool), which
 * switches widgets on or off and resets the caption and the unsaved mark. Edits come back as
 * sig_parametersChenged and clear isSaved, which quit, close, new and open consult before they
 * drop anything. A load must finish before the section pages are rebuilt, because the pages depend
 * on the service it finds.
 */
#include "Manager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "Control.h"
#include "DialogNew.h"
#include "EditorMessageBox.h"
#include "EditorText.h"
#include "Filter.h"
#include "OrvexConfigLib.h"
#include "ParamTitle.h"
#include "ParamsArea.h"
#include "ParamsTree.h"
#include "ParamsWidget.h"
#include "Parameter.h"

using editortext::Q;
using editortext::S;

// Resources of a static library are registered by hand, once, outside any namespace.
static void InitManagerResources() {
    // The initialiser of a local static runs on the first call only, so a process that creates
    // several windows, as the tests do, still registers the resources once.
    static const bool registered = [] {
        Q_INIT_RESOURCE(manager);
        return true;
    }();
    (void)registered;
}

namespace {

// Reads the application object, so a QApplication must exist by the time a window is constructed.
ManagerStartup ProgramStartup() {
    return {QCoreApplication::applicationDirPath(), QCoreApplication::arguments()};
}

// Keeping the function in a local static creates it on first use, so a caller does not depend on
// the initialisation order of globals.
ManagerStartupSource& CurrentStartup() {
    static ManagerStartupSource current = ProgramStartup;
    return current;
}

// The root's child at `index` when it is a simple parameter with that key.
ParameterSimple* SimpleChild(const ParameterComplex* root, std::size_t index, const char* key) {
    if (!root) return nullptr;
    const std::vector<Parameter*> children = root->getChildrenPtrs();
    if (index >= children.size()) return nullptr;
    Parameter* p = children[index];
    // Position and key must both match. A schema that puts another parameter at the expected index
    // gives null here rather than the wrong node.
    if (!p || p->getGlobalType() != Parameter::Simple || p->getParameterKey() != key) return nullptr;
    return dynamic_cast<ParameterSimple*>(p);
}

// Shows a notice with a single Ok button and drops the answer. It goes through showEditorMessage,
// so a handler installed in its place, such as the recorder in the tests, sees these boxes too.
void Box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    showEditorMessage(parent, {icon, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

}  // namespace

// Affects windows constructed afterwards, since _initPaths reads the source once per window. The
// old function is moved out first and its slot refilled at once. An empty source turns into
// ProgramStartup, so the stored function can be called without a check.
ManagerStartupSource setManagerStartupSource(ManagerStartupSource source) {
    ManagerStartupSource previous = std::move(CurrentStartup());
    CurrentStartup() = source ? std::move(source) : ManagerStartupSource(ProgramStartup);
    return previous;
}

// Each entry ends with a newline, the last one included; an empty log gives an empty text.
QString _toText(const std::vector<std::string>& log) {
    QString text;
    for (const std::string& line : log) text += Q(line) + "\n";
    return text;
}

// The predicate accepts every parameter, so the choice is left to the service and visibility rules
// of SelectVisibleParams.
void _rec_selectSimpleParams(std::vector<ParameterSimple*>& list, const std::string& service,
                             const ParameterComplex* node) {
    SelectVisibleParams(list, service, node, [](const ParameterSimple&) { return true; });
}

// ---------------------------------------------------------------- construction

Manager::Manager() : QMainWindow(nullptr) {
    // The order matters: _setup nulls the pointers, _init creates the widgets, _connect needs
    // those widgets, and _start emits signals that do nothing unless they are already connected.
    _setup();
    _init();
    _connect();
    _start();
}

Manager::~Manager() {
    _destroy();
    // The editors work on the tree's nodes: they go before the tree does.
    delete takeCentralWidget();
    // The window owns the tree. The pointers in simpleParams are borrowed and are not deleted
    // separately.
    delete root;
}

void Manager::_destroy() {}

// The members of plain type have no initialisers in the class, so this is where they get their
// first values. latestVersion starts as a default Version, the floor from which the highest
// supported version is searched.
void Manager::_setup() {
    title.clear();
    version = Version();
    xsdPath.clear();
    configPath = QString();
    defaultDir.clear();
    confDir.clear();
    unsavedMark.clear();
    isSaved = true;
    configVersion = Version();
    latestVersion = Version();
    suppVersions.clear();
    service.clear();
    serviceList.clear();
    root = nullptr;
    simpleParams.clear();
    windowSize = QSize(900, 500);
    actQuit = actClose = actNew = actOpen = actSave = actSaveAs = actAbout = nullptr;
    mainWidget = nullptr;
    searchFilter = nullptr;
    paramsTree = nullptr;
    paramTitle = nullptr;
    paramsWidget = nullptr;
    control = nullptr;
    infoLabel = nullptr;
}

void Manager::_init() {
    InitManagerResources();
    title = "Orvex Config Manager";
    version = Version(std::string("0.9.240601"));
    setWindowTitle(title);
    setWindowIcon(QIcon(":/graphics/icon.ico"));
    setMinimumSize(windowSize);
    resize(windowSize);

    // Actions are children of the window, which deletes them. UnknownKey stands for "no shortcut",
    // as used for About.
    auto action = [this](const char* text, QKeySequence::StandardKey key) {
        auto* a = new QAction(tr(text), this);
        if (key != QKeySequence::UnknownKey) a->setShortcuts(key);
        return a;
    };
    actNew = action("&New", QKeySequence::New);
    actOpen = action("&Open", QKeySequence::Open);
    actClose = action("&Close", QKeySequence::Close);
    actSave = action("&Save", QKeySequence::Save);
    actSaveAs = action("S&ave As..", QKeySequence::SaveAs);
    actQuit = action("&Quit", QKeySequence::Quit);
    actAbout = action("&About", QKeySequence::UnknownKey);

    mainWidget = new QWidget(this);
    searchFilter = new Filter(mainWidget);
    paramsTree = new ParamsTree(mainWidget);
    paramTitle = new ParamTitle(mainWidget);
    paramsWidget = new ParamsWidget(mainWidget);
    control = new Control(mainWidget);

    auto* splitter = new QSplitter(Qt::Horizontal, mainWidget);
    auto* left = new QWidget(splitter);
    auto* leftBox = new QVBoxLayout(left);
    // Stretch 0 keeps the search box at its own height and stretch 1 gives the tree the rest; the
    // right side does the same for the editor page.
    leftBox->addWidget(searchFilter, 0);
    leftBox->addWidget(paramsTree, 1);
    auto* right = new QWidget(splitter);
    auto* rightBox = new QVBoxLayout(right);
    rightBox->addWidget(paramTitle, 0);
    rightBox->addWidget(paramsWidget, 1);
    rightBox->addWidget(control, 0);
    // The splitter is already the parent of both panes; adding them explicitly fixes their order,
    // left before right.
    splitter->addWidget(left);
    splitter->addWidget(right);
    auto* grid = new QGridLayout(mainWidget);
    grid->addWidget(splitter, 0, 0);
    setCentralWidget(mainWidget);

    infoLabel = new QLabel(this);
    statusBar()->addWidget(infoLabel);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(actNew);
    file->addAction(actOpen);
    file->addAction(actClose);
    file->addSeparator();
    file->addAction(actSave);
    file->addAction(actSaveAs);
    file->addSeparator();
    file->addAction(actQuit);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(actAbout);
}

void Manager::_connect() {
    connect(actQuit, &QAction::triggered, this, &Manager::sl_quit);
    connect(actClose, &QAction::triggered, this, &Manager::sl_close);
    connect(actNew, &QAction::triggered, this, &Manager::sl_newc);
    connect(actOpen, &QAction::triggered, this, &Manager::sl_open);
    connect(actSave, &QAction::triggered, this, &Manager::sl_save);
    connect(actSaveAs, &QAction::triggered, this, &Manager::sl_saveAs);
    connect(actAbout, &QAction::triggered, this, &Manager::sl_about);
    control->connectAct(actNew, actOpen, actSave, actSaveAs);
    // The signal has two overloads, so qOverload picks one. The bool form reports success or
    // failure; on success sl_configOpened emits the form without arguments, which is forwarded to
    // the tree's own sig_valuesUpdate.
    connect(this, qOverload<bool>(&Manager::sig_configOpened), this, &Manager::sl_configOpened);
    connect(this, qOverload<bool>(&Manager::sig_configOpened), control, &Control::sl_configOpened);
    connect(this, qOverload<>(&Manager::sig_configOpened), paramsTree, &ParamsTree::sig_valuesUpdate);
    connect(paramsTree, &ParamsTree::sig_parametersChenged, this, &Manager::sl_parametersChenged);
    connect(paramsTree, &ParamsTree::sig_itemSelected, this, &Manager::sl_treeItemSelected);
    connect(searchFilter, &Filter::sig_searchQuery, this, &Manager::sl_searchAreaUpdate);
    connect(searchFilter, &Filter::sig_reset, this, &Manager::sl_resetWidgets);
    // Choosing a section ends a search, so the search text is cleared along with it.
    connect(paramsTree, &ParamsTree::sig_itemSelected, searchFilter, &Filter::sl_textForcedCleared);
}

// ---------------------------------------------------------------- start-up

void Manager::_start() {
    // Paths come first because the schema loader needs xsdPath, and the lists after it because
    // they are read from the tree. Pages are built once even without a file, then again after a
    // successful load, when the service is known.
    _initPaths();
    _loadXSD();
    _initSimpleParamsList();
    _initServiceListAndsuppVersions();
    _initAreasAndParamsWidgets();
    if (!configPath.isEmpty()) {
        if (_loadXML()) {
            _initAreasAndParamsWidgets();
            emit sig_configOpened(true);
            return;
        }
        // Cleared before the signal, because the caption is rebuilt from configPath while the
        // signal is handled.
        configPath = QString();
    }
    emit sig_configOpened(false);
}

void Manager::_initPaths() {
    const ManagerStartup startup = CurrentStartup()();
    defaultDir = startup.applicationDir + "/orvex/default";
    confDir = startup.applicationDir + "/orvex/conf";
    xsdPath = defaultDir + "/schema-userconf.xsd";
    // Argument 0 is the program itself, so the file to open is argument 1; further arguments are
    // ignored.
    if (startup.arguments.size() > 1) configPath = startup.arguments.at(1);
}

void Manager::_loadXSD() {
    OrvexConfigLib::Log log;
    // A result of 2 is the failure case; with other results nothing is shown. After a failure the
    // window still opens, and the version and service steps return early when root is null.
    if (OrvexConfigLib::loadXSD(log, root, S(xsdPath)) != 2) return;
    // The loader's lines do not name the file, and the user has to find it.
    log.push_back("Schema file: " + S(xsdPath));
    Box(this, QMessageBox::Critical, "Open error", _toText(log));
}

void Manager::_initSimpleParamsList() { _rec_selectSimpleParams(simpleParams, S(service), root); }

// Fills the lists that later loads are checked against. Any early return leaves a list empty:
// without versions each load is refused, and without services New has nothing to offer.
void Manager::_initServiceListAndsuppVersions() {
    if (!root) return;
    if (root->getChildrenPtrs().size() < 4) {
        Box(this, QMessageBox::Critical, "Open error", "Init Service lsist And Version fail");
        return;
    }
    ParameterSimple* versionNode = SimpleChild(root, 0, "Version");
    if (!versionNode) {
        Box(this, QMessageBox::Critical, "Open error", "Init List of config versions fail");
        return;
    }
    ParameterSimple* serviceNode = SimpleChild(root, 1, "Service");
    if (!serviceNode) {
        Box(this, QMessageBox::Critical, "Open error", "Init Service List fail");
        return;
    }
    const ParameterSimple::Fasets versions = versionNode->getFasets();
    if (versions.type != ParameterSimple::Enumeration || versions.enumeration.empty()) {
        Box(this, QMessageBox::Critical, "Open error", "Init List of config versions fail");
        return;
    }
    suppVersions.clear();
    for (const std::string& text : versions.enumeration) {
        suppVersions.push_back(Version(text));
        // Keeps the highest version whatever the order in the schema. With 1.1.230724 listed
        // before 1.0.230601, the second is not greater and latestVersion stays 1.1.230724.
        if (suppVersions.back() > latestVersion) latestVersion = suppVersions.back();
    }
    const ParameterSimple::Fasets services = serviceNode->getFasets();
    if (services.type != ParameterSimple::Enumeration || services.enumeration.empty()) {
        Box(this, QMessageBox::Critical, "Open error", "Init Service List fail");
        return;
    }
    serviceList.clear();
    for (const std::string& text : services.enumeration) serviceList.append(Q(text));
}

// Must be repeated after each successful load, since the service passed to createAreas may have
// changed.
void Manager::_initAreasAndParamsWidgets() { paramsWidget->setAreas(paramsTree->createAreas(root, service)); }

// ---------------------------------------------------------------- loading

bool Manager::_checkAndInitVersion() {
    // Accepts only a version equal to one the schema lists, so a file newer than latestVersion is
    // refused as well as an unknown old one. configVersion changes only on a match.
    if (!root || root->getChildrenPtrs().size() < 3) return false;
    ParameterSimple* node = SimpleChild(root, 0, "Version");
    if (!node) return false;
    const Version loaded(node->getValue());
    for (const Version& supported : suppVersions) {
        if (loaded == supported) {
            configVersion = supported;
            return true;
        }
    }
    return false;
}

// Takes the service from the loaded tree and keeps it only when the schema lists it; otherwise the
// previous service stays.
bool Manager::_checkAndInitService() {
    if (!root || root->getChildrenPtrs().size() < 3) return false;
    ParameterSimple* node = SimpleChild(root, 1, "Service");
    if (!node) return false;
    const QString loaded = Q(node->getValue());
    for (const QString& known : serviceList) {
        if (loaded == known) {
            service = known;
            return true;
        }
    }
    return false;
}

// Reads configPath into the tree and checks it. The callers set configPath beforehand and deal
// with it themselves on failure, by which time the tree has already been cleared.
bool Manager::_loadXML() {
    if (configPath.isEmpty()) return false;
    // Every load starts from an empty tree, so that what the file lacks is empty rather
    // than a value of the configuration that was open before.
    if (root) root->clearValues_rec();
    OrvexConfigLib::Log log;
    if (OrvexConfigLib::loadXML_knStruct(log, root, S(configPath)) == 2) {
        Box(this, QMessageBox::Warning, "Error!", _toText(log));
        return false;
    }
    if (!_checkAndInitVersion()) {
        Box(this, QMessageBox::Critical, "Error!", "Fail to check config version");
        return false;
    }
    // Has to pass before an update, because _updateConfigVersion builds the name of the default
    // file from service.
    if (!_checkAndInitService()) {
        Box(this, QMessageBox::Critical, "Error!", "Fail to check config service");
        return false;
    }
    // Loaded versions come from the supported list and latestVersion is its maximum, so a
    // difference means the file is older.
    if (configVersion != latestVersion) {
        Box(this, QMessageBox::Warning, "Warning!",
            "The current working version of the user config is " + Q(latestVersion.getString()) +
                ".\nYou are loaading an oldest version " + Q(configVersion.getString()) +
                ".\nThe manager try to update your config file.");
        _updateConfigVersion();
    }
    return true;
}

// Layers two files in one tree: the service's defaults first, then the user's file over them.
// Parameters the old file lacks keep their default, while its own values win. Swapping the loads
// would overwrite the user's settings.
void Manager::_updateConfigVersion() {
    const QString defaultPath = defaultDir + "/" + service + "-default.conf";
    OrvexConfigLib::Log log;
    OrvexConfigLib::loadXML_knStruct(log, root, S(defaultPath));
    OrvexConfigLib::loadXML_knStruct(log, root, S(configPath));
    configVersion = latestVersion;
    // Must follow the second load, which puts the file's old number back: for a 1.0.230601 file
    // the node holds that value until it is set to 1.1.230724 here.
    if (ParameterSimple* node = SimpleChild(root, 0, "Version")) node->setValue(latestVersion.getString());
    // configPath still names the user's file, so the updated configuration replaces it on disk
    // straight away.
    sl_save();
}

// ---------------------------------------------------------------- commands

bool Manager::_askToSave() {
    const QMessageBox::StandardButton answer = showEditorMessage(
        this, {QMessageBox::Warning, "Warning!", tr("Some changes were not saved.\nDo you want to save the config file?"),
               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes});
    switch (answer) {
        // Only a written file lets the command go on: a cancelled or failed save keeps
        // the window and its edits.
        case QMessageBox::Yes: return _save();
        // True tells the caller to go on, here with the edits given up.
        case QMessageBox::No: return true;
        // Cancel ends up here, and the calling command stops without changing anything.
        default: return false;
    }
}

void Manager::sl_quit() {
    if (isSaved || _askToSave()) QApplication::quit();
}

void Manager::sl_close() {
    if (!isSaved && !_askToSave()) return;
    // The caption is rebuilt during this signal while configPath is still set, hence the second
    // update once the path is cleared. The tree keeps its values until the next load clears them.
    emit sig_configOpened(false);
    configPath = QString();
    sl_captionUpdate();
}

void Manager::closeEvent(QCloseEvent* event) {
    if (isSaved) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window open.
    if (_askToSave()) event->accept();
    else event->ignore();
}

void Manager::sl_newc() {
    if (!isSaved && !_askToSave()) return;
    DialogNew dialog(serviceList, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // No service to choose (the schema failed): nothing to make.
    const int index = dialog.getServiceIndex();
    if (index < 0 || index >= serviceList.size()) return;
    const QString remembered = configPath;
    // Points at the default file only for the load. On success the path is emptied, so the first
    // Save asks for a name instead of writing over the default.
    configPath = defaultDir + "/" + serviceList.at(index) + "-default.conf";
    if (_loadXML()) {
        configPath = QString();
        _initAreasAndParamsWidgets();
        emit sig_configOpened(true);
    } else {
        configPath = remembered;
        emit sig_configOpened(false);
    }
}

void Manager::sl_open() {
    if (!isSaved && !_askToSave()) return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Config File"), confDir,
                                                      tr("Orvex Config File (*.conf);; XML file (*.xml);; All files (*)"));
    // An empty path means the dialog was cancelled; the open configuration is untouched so far.
    if (path.isEmpty()) return;
    const QString remembered = configPath;
    configPath = QDir::toNativeSeparators(path);
    if (_loadXML()) {
        _initAreasAndParamsWidgets();
        emit sig_configOpened(true);
    } else {
        configPath = remembered;
        // The failed load has already cleared the tree, so the earlier configuration can no longer
        // count as open and its widgets are disabled.
        emit sig_configOpened(false);
    }
}

void Manager::sl_save() { _save(); }

void Manager::sl_saveAs() { _saveAs(); }

bool Manager::_save() {
    // A configuration made with New has no path yet, so Save becomes Save As.
    if (configPath.isEmpty()) return _saveAs();
    if (!_writeXML()) return false;
    sl_configSaved(true);
    return true;
}

bool Manager::_saveAs() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save Config File"), confDir,
                                                      tr("Orvex Config File (*.conf);; XML file (*.xml)"));
    if (path.isEmpty()) return false;
    const QString remembered = configPath;
    // _writeXML takes its target from configPath, so the new path is set first and put back if
    // writing fails; the next Save then goes to the earlier file.
    configPath = path;
    if (!_writeXML()) {
        configPath = remembered;
        return false;
    }
    // Calls the slot directly rather than emitting the signal: the caption takes the new path, the
    // mark is cleared and the first section is selected.
    sl_configOpened(true);
    return true;
}

bool Manager::_writeXML() {
    OrvexConfigLib::Log log;
    const int result = OrvexConfigLib::writeXML(log, root, S(configPath));
    if (result == 2) {
        Box(this, QMessageBox::Warning, "Error!", _toText(log));
        return false;
    }
    // A result of 1 shows the log as a warning but still counts as written, so the caller marks
    // the configuration saved.
    if (result == 1) Box(this, QMessageBox::Warning, "Warning!", _toText(log));
    return true;
}

void Manager::sl_about() {
    QMessageBox::about(this, "About",
                       title + "\nVersion: " + Q(version.getString()) + "\n\nDeveloped with the Qt 5 library.");
}

// ---------------------------------------------------------------- state

void Manager::sl_parametersChenged() { sl_configSaved(false); }

// After construction, isSaved and the caption's mark change only here, which keeps them in step.
// With /a/b.conf open and edited, the caption starts with "/a/b.conf*".
void Manager::sl_configSaved(bool saved) {
    isSaved = saved;
    unsavedMark = saved ? "" : "*";
    sl_captionUpdate();
}

void Manager::sl_configOpened(bool isOpened) {
    // Refreshes before sl_configSaved(true) below, so a change reported during this refresh does
    // not leave a fresh configuration marked as edited.
    if (isOpened) emit sig_configOpened();
    searchFilter->setEnabled(isOpened);
    paramsWidget->setEnabled(isOpened);
    paramsTree->setEnabled(isOpened);
    actSave->setEnabled(isOpened);
    actSaveAs->setEnabled(isOpened);
    actClose->setEnabled(isOpened);
    sl_configSaved(true);
    sl_infoUpdate(isOpened);
    sl_resetWidgets(isOpened);
}

void Manager::sl_captionUpdate() {
    // The mark is shown only next to a path; without one the caption is the bare title.
    if (!configPath.isEmpty()) setWindowTitle(configPath + unsavedMark + " - " + title);
    else setWindowTitle(title);
}

void Manager::sl_infoUpdate(bool show) {
    if (!show) {
        infoLabel->clear();
        return;
    }
    QString info;
    // A default Version means that no file has set a version yet, so that part is left out.
    if (configVersion != Version()) info += "Config version: " + Q(configVersion.getString()) + "\t";
    if (!service.isEmpty()) info += "Service: " + service;
    infoLabel->setText(info);
}

void Manager::sl_treeItemSelected(const QModelIndex& index) {
    paramsWidget->activeteArea(index);
    ParamsArea* area = paramsWidget->getAreaPtr(index);
    // An index may have no page, in which case the title line is emptied.
    paramTitle->setText(area ? area->getAreaName() : QString());
    // Raises the same tree signal as a finished load, after the page has been switched.
    emit paramsTree->sig_valuesUpdate();
}

void Manager::sl_resetWidgets(bool reset) {
    if (reset) {
        // Selecting the first section leads through the tree's selection signal to
        // sl_treeItemSelected, which shows its page.
        paramsTree->selectItem(paramsTree->getFirstIndexItem());
        return;
    }
    paramsTree->unselectItems();
    paramTitle->setEmptyText();
    paramsWidget->activeteEmptyArea();
}

// Builds a new result page for each query over the parameters collected at start-up. The page
// works on the same tree nodes as the section pages, so an edit made here is part of the next
// save.
void Manager::sl_searchAreaUpdate(const QString& filter) {
    paramsTree->unselectItems();
    auto* area = new ParamsArea(simpleParams, filter, "Search results", nullptr);
    // An edit on the search page is an edit like any other: it marks the configuration
    // unsaved, so that quitting asks before it is lost.
    connect(area, &ParamsArea::sig_parametersChenged, this, &Manager::sl_parametersChenged);
    // The page was created without a parent and is handed over here; it must be set before the
    // search area is activated.
    paramsWidget->setNewSearchArea(area);
    paramsWidget->activeteSearchArea();
    paramTitle->setText("Search results");
}
