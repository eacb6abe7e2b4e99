#pragma once
// The stack of parameter pages in the right pane: a blank page, the pages of the tree
// and the current search page.
#include <QModelIndex>
#include <QStackedWidget>

#include "ParamsTree.h"

class QScrollArea;

class ParamsWidget : public QStackedWidget {
    Q_OBJECT
public:
    explicit ParamsWidget(QWidget* parent = nullptr);

    // Takes the pages of a tree build; no map leaves only the blank and search pages
    // to show.
    void setAreas(ParamsAreasMap* map);
    void activeteArea(const QModelIndex& index);
    void activeteEmptyArea();
    // Takes the page over; the previous search page is freed.
    void setNewSearchArea(ParamsArea* area);
    void activeteSearchArea();
    ParamsArea* getAreaPtr(const QModelIndex& index) const;

    QScrollArea* getEmptyAreaPtr() const { return emptyArea; }
    ParamsArea* getSearchAreaPtr() const { return searchArea; }

private:
    void _setup();
    void _init();

    QScrollArea* emptyArea;
    ParamsArea* searchArea;
    ParamsAreasMap* areasMap;
};
