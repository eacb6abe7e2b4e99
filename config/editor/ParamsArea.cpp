/*
 * Builds one scrollable page of editor rows. A constructor first resets the fields with _setup,
 * then an _init variant picks the nodes and makes the rows, and _connect comes last. Reloads run
 * downwards, from the page's sig_valuesUpdate to the sig_update of its rows; edits run upwards,
 * from a row's sig_chenged to sig_parametersChenged. Rows work on the caller's nodes, so those
 * must outlive the page.
 */
#include "ParamsArea.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "EditorText.h"
#include "ParamSimple.h"
#include "Parameter.h"

using editortext::Q;
using editortext::S;

namespace {

// The scrolled content of a page: rows one under another.
QVBoxLayout* NewContent(QWidget*& content) {
    // Created without a parent: the scroll area takes ownership only in _setContent, so a caller
    // must carry on to that step.
    content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(25, 25, 25, 25);
    box->setSpacing(20);
    return box;
}

}  // namespace

ParamsArea::ParamsArea(const std::vector<ParameterSimple*>& list, QStandardItem* item_, const QString& name,
                       QWidget* parent)
    : QScrollArea(parent) {
    _setup();
    _init(list, item_, name);
    _connect();
}

ParamsArea::ParamsArea(ParameterListTLEs* tles, QStandardItem* item_, const QString& service_, QWidget* parent)
    : QScrollArea(parent) {
    _setup();
    _init(tles, item_, service_);
    _connect();
}

ParamsArea::ParamsArea(ParameterComplex* section, QStandardItem* item_, const QString& service_, QWidget* parent)
    : QScrollArea(parent) {
    _setup();
    _init(section, item_, service_);
    _connect();
}

ParamsArea::ParamsArea(const std::vector<ParameterSimple*>& list, const QString& filter, const QString& name,
                       QWidget* parent)
    : QScrollArea(parent) {
    _setup();
    _initSearch(list, filter, name);
    _connect();
}

ParamsArea::~ParamsArea() = default;

// The plain members have no initialisers and the _init variants set only some of them, so this has
// to run before any of those.
void ParamsArea::_setup() {
    parameter = nullptr;
    paramSimples.clear();
    item = nullptr;
    service.clear();
    type = 0;
    areaName.clear();
}

void ParamsArea::_init(const std::vector<ParameterSimple*>& list, QStandardItem* item_, const QString& name) {
    item = item_;
    type = 1;
    areaName = name;
    _createArea_byList(list);
}

void ParamsArea::_init(ParameterListTLEs* tles, QStandardItem* item_, const QString& service_) {
    item = item_;
    service = service_;
    type = 1;
    _createArea_TLE(tles);
}

void ParamsArea::_init(ParameterComplex* section, QStandardItem* item_, const QString& service_) {
    parameter = section;
    item = item_;
    service = service_;
    _initType();
    _createArea();
}

// The item and the parameter stay null, since a search page stands for no entry of the tree.
void ParamsArea::_initSearch(const std::vector<ParameterSimple*>& list, const QString& filter, const QString& name) {
    type = 1;
    areaName = name;
    _createArea_byList(_selectSublist(list, filter));
}

// Connected after the rows, so on an update they reload first and the page scrolls up afterwards.
void ParamsArea::_connect() { connect(this, &ParamsArea::sig_valuesUpdate, this, &ParamsArea::sl_scrollup); }

// Adds 1 for children that are not sections and 2 for subsections: two numbers and one subsection
// give 3, subsections alone give 2, no children 0. Visibility is not looked at, so a section whose
// parameters are all hidden still counts them.
void ParamsArea::_initType() {
    type = 0;
    if (!parameter) return;
    bool sections = false, others = false;
    for (const Parameter* c : parameter->getChildrenPtrs()) {
        if (!c) continue;
        if (c->getGlobalType() == Parameter::Complex) sections = true;
        else others = true;
    }
    type = (others ? 1 : 0) + (sections ? 2 : 0);
}

// The row starts without a parent; the layout the caller adds it to hands it to the page's
// widgets.
ParamSimple* ParamsArea::_addRow(ParameterSimple* node) {
    auto* row = new ParamSimple(node);
    paramSimples.push_back(row);
    connect(this, &ParamsArea::sig_valuesUpdate, row, &ParamSimple::sig_update);
    connect(row, &ParamSimple::sig_chenged, this, &ParamsArea::sig_parametersChenged);
    return row;
}

// Rows keep their height at the top of the page and take its width.
void ParamsArea::_setContent(QWidget* content, QVBoxLayout* box) {
    box->addStretch(1);
    setWidgetResizable(true);
    setWidget(content);
}

void ParamsArea::_createArea() {
    // With no parameters of its own the section gets an empty page and no area name. A null
    // section also stops here, because _initType leaves its type at 0.
    if (type == 0 || type == 2) return;
    QWidget* content = nullptr;
    QVBoxLayout* box = NewContent(content);
    const std::string serviceName = S(service);
    for (Parameter* c : parameter->getChildrenPtrs()) {
        // Subsections are skipped whatever their visibility. A TLE list passes these tests, so it
        // has a row here besides its own page.
        if (!c || c->getGlobalType() == Parameter::Complex || !c->isVisible(serviceName)) continue;
        if (auto* node = dynamic_cast<ParameterSimple*>(c)) box->addWidget(_addRow(node));
    }
    areaName = Q(parameter->getVisualParams().name_en);
    _setContent(content, box);
}

void ParamsArea::_createArea_byList(const std::vector<ParameterSimple*>& list) {
    if (list.empty()) return;
    QWidget* content = nullptr;
    QVBoxLayout* box = NewContent(content);
    for (ParameterSimple* node : list) box->addWidget(_addRow(node));
    _setContent(content, box);
}

void ParamsArea::_createArea_TLE(ParameterListTLEs* tles) {
    if (!tles) return;
    // Gives getParameterPtr something to return on a TLE page: a node with the list's key and
    // visual settings. The list is not placed under it, and it dies with the page.
    ownParameter = std::make_unique<ParameterComplex>(nullptr, tles->getParameterKey(), tles->getVisualParams());
    parameter = ownParameter.get();
    // Laid on the page itself rather than in a scrolled content widget, so the row is sized with
    // the page.
    auto* grid = new QGridLayout(this);
    grid->addWidget(_addRow(tles));
    areaName = Q(tles->getVisualParams().name_en);
}

// Null entries are dropped, so _createArea_byList can make a row from every result.
std::vector<ParameterSimple*> ParamsArea::_selectSublist(const std::vector<ParameterSimple*>& list,
                                                         const QString& filter) {
    const QString f = filter.toLower();
    std::vector<ParameterSimple*> found;
    for (ParameterSimple* p : list) {
        if (!p) continue;
        if (Q(p->getParameterKey()).toLower().contains(f) || Q(p->getVisualParams().name_en).toLower().contains(f))
            found.push_back(p);
    }
    return found;
}

void ParamsArea::sl_scrollup() { ensureVisible(0, 0, 50, 50); }

// Only passes the name on; the rows and the stored service stay as they were built.
void ParamsArea::sl_serviceChenged(const QString& s) { emit sig_serviceChenged(s); }
