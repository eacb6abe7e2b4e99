/*
 * Shows a list parameter through a string model in which row n stands for value n of the
 * parameter. Edits change the parameter first and the model second, and sl_reinit rebuilds the
 * model from the parameter. sig_isSelected tells listeners whether there is a selected row to act
 * on.
 */
#include "ListView.h"

#include <QItemSelectionModel>
#include <QStringListModel>

#include "EditorText.h"
#include "Parameter.h"

ListView::ListView(ParameterList* list_, QWidget* parent) : QListView(parent) {
    // The pointers must be null before _init, because _initVListAndModel deletes the model and
    // selection it finds there.
    _setup();
    _init(list_);
    _connect();
}

void ListView::_setup() {
    list = nullptr;
    model = nullptr;
    selection = nullptr;
}

void ListView::_init(ParameterList* list_) {
    list = list_;
    _initVListAndModel();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ListView::_connect() {
    connect(this, &QListView::clicked, this, [this](const QModelIndex&) { emit sig_isSelected(true); });
}

void ListView::_initVListAndModel() {
    QStringList values;
    if (list)
        for (const std::string& v : list->getValues()) values << editortext::Q(v);
    QStringListModel* old = model;
    QItemSelectionModel* oldSelection = selection;
    // setModel also gives the view a new selection model, so the old pair can be deleted only
    // after both have been replaced.
    model = new QStringListModel(values, this);
    setModel(model);
    selection = selectionModel();
    // The view does not free the models it is given up.
    delete oldSelection;
    delete old;
}

void ListView::sl_reinit() { _initVListAndModel(); }

void ListView::addItem(QString const& value) {
    // A value the parameter refuses is not shown: a shown row without its value would
    // shift every later row against the node, and Delete would remove the wrong value.
    if (!list || !list->addValue(editortext::S(value))) return;
    // The old row count is the index of the new last row: with 3 rows the value goes to row 3.
    const int row = model->rowCount();
    model->insertRow(row);
    const QModelIndex index = model->index(row);
    model->setData(index, value);
    selection->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit sig_isSelected(true);
}

void ListView::addItems(QStringList const& values) {
    for (const QString& v : values) addItem(v);
}

void ListView::deleteItem(QModelIndex const& index) {
    // The model comparison refuses an index kept from before a sl_reinit, whose row may no longer
    // match the parameter.
    if (list && index.isValid() && index.model() == model && index.row() < model->rowCount()) {
        list->removeValue(static_cast<uint32_t>(index.row()));
        model->removeRow(index.row());
    }
    // reset() emits no signal of its own, so listeners are told explicitly.
    selection->reset();
    emit sig_isSelected(false);
}

int ListView::getItemsAmount() const { return model->rowCount(); }

bool ListView::isWithMimimumItems() const {
    if (!list) return false;
    // With a minimum of 2, two rows give 2 >= 2 and true, three rows give false.
    return editortext::TruncToInt(list->getFasets().minInclusive) >= getItemsAmount();
}

QModelIndex ListView::getCurrentIndex() const {
    const QModelIndexList selected = selection->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}
