/*
 * Builds the section tree and its pages for one service and links the two. createAreas frees the
 * previous build, collects items and pages, puts the items into a new model and only then maps
 * item indexes to pages. Clicks and other view signals leave as sig_itemSelected, and getAreaPtr
 * turns such an index into a page. Value updates are passed down to the pages and their change
 * reports are passed up.
 */
#include "ParamsTree.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItem>
#include <QStandardItemModel>

#include "EditorText.h"
#include "ParamsArea.h"
#include "Parameter.h"

using editortext::Q;
using editortext::S;

namespace {

QStandardItem* NewItem(const Parameter* node) {
    auto* item = new QStandardItem(Q(node->getVisualParams().name_en));
    item->setEditable(false);
    return item;
}

}  // namespace

// The two lists grow differently: items receives this level only, while areas is shared by all
// levels and filled parent first. For sections A, holding A1, and B, the caller gets items A, B
// and areas A, A1, B.
void _rec_createAreas(QList<QStandardItem*>& items, QList<QPointer<ParamsArea>>& areas, const QString& service,
                      const std::vector<Parameter*>& children) {
    const std::string serviceName = S(service);
    for (Parameter* child : children) {
        if (!child || !child->isVisible(serviceName)) continue;
        switch (child->getGlobalType()) {
            case Parameter::Complex: {
                auto* section = dynamic_cast<ParameterComplex*>(child);
                // A section must pass both visibility tests; failing either leaves out everything
                // below it too.
                if (!section || !section->isVisible_rec(serviceName)) break;
                QStandardItem* item = NewItem(section);
                items.append(item);
                areas.append(new ParamsArea(section, item, service));
                QList<QStandardItem*> below;
                _rec_createAreas(below, areas, service, section->getChildrenPtrs());
                // Appending hands the child items to their parent item, which frees them from then
                // on.
                for (QStandardItem* b : below) item->appendRow(b);
                break;
            }
            case Parameter::ListTLEs: {
                auto* tles = dynamic_cast<ParameterListTLEs*>(child);
                if (!tles) break;
                QStandardItem* item = NewItem(tles);
                items.append(item);
                areas.append(new ParamsArea(tles, item, service));
                break;
            }
            case Parameter::Simple:
            case Parameter::List:
                break;  // shown on the section's page
        }
    }
}

void SelectVisibleParams(std::vector<ParameterSimple*>& list, const std::string& service,
                         const ParameterComplex* section, const std::function<bool(const ParameterSimple&)>& take) {
    // A failed cast in the recursive call below arrives here as null and adds nothing.
    if (!section) return;
    for (Parameter* child : section->getChildrenPtrs()) {
        if (!child || !child->isVisible(service)) continue;
        switch (child->getGlobalType()) {
            case Parameter::Complex:
                SelectVisibleParams(list, service, dynamic_cast<const ParameterComplex*>(child), take);
                break;
            case Parameter::Simple:
            case Parameter::List:
                if (auto* p = dynamic_cast<ParameterSimple*>(child); p && take(*p)) list.push_back(p);
                break;
            // TLE lists have pages of their own and are never offered to take.
            case Parameter::ListTLEs:
                break;
        }
    }
}

void _rec_selectGeneralParams(std::vector<ParameterSimple*>& list, const std::string& service,
                              const ParameterComplex* section) {
    SelectVisibleParams(list, service, section,
                        [](const ParameterSimple& p) { return p.getVisualParams().importance == 0; });
}

ParamsTree::ParamsTree(QWidget* parent) : QTreeView(parent) {
    _setup();
    _init();
    _connect();
}

// Pages are created without a parent, so those not yet freed elsewhere have to be deleted here.
ParamsTree::~ParamsTree() { _clear(); }

// Only forgets pointers and frees nothing, so _clear must delete the old build before calling it.
void ParamsTree::_setup() {
    root = nullptr;
    itemModel = nullptr;
    selection = nullptr;
    areasMap.clear();
    items.clear();
    areas.clear();
    firstIndex = QModelIndex();
    created = false;
}

void ParamsTree::_init() {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    header()->setStretchLastSection(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->hide();
}

void ParamsTree::_connect() {
    // One user action can raise several of these signals, a double click for instance, so
    // receivers must accept the same index more than once.
    auto pass = [this](const QModelIndex& index) { emit sig_itemSelected(index); };
    connect(this, &QAbstractItemView::clicked, this, pass);
    connect(this, &QAbstractItemView::activated, this, pass);
    connect(this, &QAbstractItemView::doubleClicked, this, pass);
    connect(this, &QAbstractItemView::entered, this, pass);
}

void ParamsTree::_clear() {
    if (!created) return;
    // A page already freed elsewhere reads as null here, and deleting null does nothing. Pages go
    // before the model because they hold plain pointers to its items.
    for (const QPointer<ParamsArea>& area : areas) delete area.data();
    areasMap.clear();
    // The view lets go of the model first; the selection model that went with it is ours
    // to free.
    QItemSelectionModel* oldSelection = selectionModel();
    setModel(nullptr);
    delete oldSelection;
    // This frees the items as well, leaving the entries of items and firstIndex dead until _setup
    // empties them.
    delete itemModel;
    _setup();
}

void ParamsTree::_createGeneralArea(ParameterComplex* root_, const QString& service) {
    std::vector<ParameterSimple*> list;
    _rec_selectGeneralParams(list, S(service), root_);
    if (list.empty()) return;
    auto* item = new QStandardItem("GENERAL");
    item->setEditable(false);
    // Prepending to both lists keeps GENERAL the top row and its page the one firstIndex is taken
    // from.
    items.prepend(item);
    areas.prepend(new ParamsArea(list, item, "GENERAL"));
}

ParamsAreasMap* ParamsTree::createAreas(ParameterComplex* root_, const QString& service) {
    _clear();
    if (!root_) return nullptr;
    root = root_;
    itemModel = new QStandardItemModel(this);

    _createGeneralArea(root, service);
    _rec_createAreas(items, areas, service, root->getChildrenPtrs());
    for (QStandardItem* item : items) itemModel->appendRow(item);

    // Has to follow the appendRow loop: an item outside a model has an invalid index, and all
    // pages would fall under that one key. The keys are plain indexes, so rows must not be
    // inserted or removed while the map is in use.
    for (const QPointer<ParamsArea>& area : areas) {
        areasMap.insert(area->getItemPtr()->index(), area.data());
        connect(this, &ParamsTree::sig_valuesUpdate, area.data(), &ParamsArea::sig_valuesUpdate);
        connect(area.data(), &ParamsArea::sig_parametersChenged, this, &ParamsTree::sig_parametersChenged);
    }
    // Without any page firstIndex stays invalid.
    if (!areas.isEmpty()) firstIndex = areas.front()->getItemPtr()->index();

    QItemSelectionModel* oldSelection = selectionModel();
    setModel(itemModel);
    // setModel installs a new selection model and leaves the old one to the caller; the comparison
    // keeps the one in use from being deleted.
    if (oldSelection != selectionModel()) delete oldSelection;
    selection = selectionModel();
    expandAll();
    // Set last, so the page lookups answer null until the build is complete.
    created = true;
    return &areasMap;
}

// Emitting the view's own clicked signal sends a selection made in code down the same path as a
// mouse click. It goes out before the selection changes, so a directly connected receiver still
// reads the previous item from getCurrentIndex.
void ParamsTree::selectItem(const QModelIndex& index) {
    emit clicked(index);
    if (selection) selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ParamsTree::selectFirstItem() { selectItem(firstIndex); }

// Drops the highlight without emitting sig_itemSelected.
void ParamsTree::unselectItems() {
    if (selection) selection->clearSelection();
}

ParamsArea* ParamsTree::getAreaPtr(const QModelIndex& index) const {
    if (!created || !index.isValid()) return nullptr;
    return areasMap.value(index, nullptr);
}

// Points at the tree's own map, which the next build empties and refills.
ParamsAreasMap* ParamsTree::getAreasPtrs() { return created ? &areasMap : nullptr; }

QModelIndex ParamsTree::getCurrentIndex() const {
    if (!selection) return QModelIndex();
    const QModelIndexList selected = selection->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

// With nothing selected the index is invalid, getAreaPtr gives null and the name comes back empty.
QString ParamsTree::getCurrentAreaName() const {
    ParamsArea* area = getAreaPtr(getCurrentIndex());
    return area ? area->getAreaName() : QString();
}
