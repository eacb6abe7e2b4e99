#pragma once
// The main window of orvexconfigmanager: one configuration at a time, edited in the
// parameter tree built from the schema at start-up, with the section tree on the left,
// the page of editors on the right and a search box.
#include <QMainWindow>
#include <QModelIndex>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "Version.h"

class Control;
class Filter;
class ParamTitle;
class ParamsTree;
class ParamsWidget;
class Parameter;
class ParameterComplex;
class ParameterSimple;
class QAction;
class QCloseEvent;
class QLabel;

class Manager : public QMainWindow {
    Q_OBJECT
public:
    Manager();
    ~Manager() override;

signals:
    void sig_configOpened();
    void sig_configOpened(bool);

public slots:
    void sl_quit();
    void sl_close();
    void sl_newc();
    void sl_open();
    void sl_save();
    void sl_saveAs();
    void sl_about();
    void sl_parametersChenged();
    void sl_configSaved(bool isSaved);
    void sl_configOpened(bool isOpened);
    void sl_treeItemSelected(const QModelIndex& index);
    void sl_captionUpdate();
    void sl_resetWidgets(bool);
    void sl_infoUpdate(bool);
    void sl_searchAreaUpdate(const QString& filter);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _setup();
    void _init();
    void _connect();
    void _start();
    void _destroy();

    void _initPaths();
    void _loadXSD();
    void _initSimpleParamsList();
    void _initServiceListAndsuppVersions();
    void _initAreasAndParamsWidgets();
    bool _checkAndInitVersion();
    bool _checkAndInitService();
    bool _loadXML();
    void _updateConfigVersion();
    bool _writeXML();
    bool _askToSave();
    // Save and Save As; true only when the file was written.
    bool _save();
    bool _saveAs();

    QString title;
    Version version;
    QString xsdPath;
    QString configPath;
    QString defaultDir;
    QString confDir;
    QString unsavedMark;
    bool isSaved;
    Version configVersion;
    Version latestVersion;
    std::vector<Version> suppVersions;
    QString service;
    QStringList serviceList;
    ParameterComplex* root;
    std::vector<ParameterSimple*> simpleParams;
    QSize windowSize;

    QAction* actQuit;
    QAction* actClose;
    QAction* actNew;
    QAction* actOpen;
    QAction* actSave;
    QAction* actSaveAs;
    QAction* actAbout;

    QWidget* mainWidget;
    Filter* searchFilter;
    ParamsTree* paramsTree;
    ParamTitle* paramTitle;
    ParamsWidget* paramsWidget;
    Control* control;
    QLabel* infoLabel;
};

QString _toText(const std::vector<std::string>& log);
void _rec_selectSimpleParams(std::vector<ParameterSimple*>& list, const std::string& service,
                             const ParameterComplex* node);

// The program folder and command line the window starts from: the running program's
// own unless replaced (tests start windows in program folders of their own). Returns
// the function it replaces; an empty function brings back the default.
struct ManagerStartup {
    QString applicationDir;
    QStringList arguments;
};
using ManagerStartupSource = std::function<ManagerStartup()>;
ManagerStartupSource setManagerStartupSource(ManagerStartupSource source);
