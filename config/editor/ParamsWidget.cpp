/*
 * Shows one page of a stack at a time. A tree index is looked up in a map that is kept by pointer,
 * and an index without a page falls back to the blank page.
 */
#include "ParamsWidget.h"

#include <QScrollArea>

#include "ParamsArea.h"

ParamsWidget::ParamsWidget(QWidget* parent) : QStackedWidget(parent) {
    _setup();
    _init();
}

void ParamsWidget::_setup() {
    emptyArea = nullptr;
    searchArea = nullptr;
    areasMap = nullptr;
}

void ParamsWidget::_init() {
    emptyArea = new QScrollArea(this);
    addWidget(emptyArea);
    setCurrentWidget(emptyArea);
}

void ParamsWidget::setAreas(ParamsAreasMap* map) {
    areasMap = map;
    if (!areasMap) return;
    // Adding a page makes the stack its parent; null entries are skipped.
    for (auto it = areasMap->cbegin(); it != areasMap->cend(); ++it)
        if (it.value()) addWidget(it.value());
}

void ParamsWidget::activeteArea(const QModelIndex& index) {
    ParamsArea* area = getAreaPtr(index);
    if (area) setCurrentWidget(area);
    else setCurrentWidget(emptyArea);
}

void ParamsWidget::activeteEmptyArea() { setCurrentWidget(emptyArea); }

void ParamsWidget::setNewSearchArea(ParamsArea* area) {
    if (searchArea) {
        // removeWidget only takes the page out of the stack and leaves it alive, so it is deleted
        // separately.
        removeWidget(searchArea);
        delete searchArea;
    }
    searchArea = area;
    if (searchArea) addWidget(searchArea);
}

void ParamsWidget::activeteSearchArea() {
    if (searchArea) setCurrentWidget(searchArea);
}

ParamsArea* ParamsWidget::getAreaPtr(const QModelIndex& index) const {
    if (!areasMap || !index.isValid()) return nullptr;
    return areasMap->value(index, nullptr);
}
