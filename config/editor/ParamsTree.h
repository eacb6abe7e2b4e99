#pragma once
// The tree of configuration sections in the left pane. A build makes, for one service,
// an item and a page for every visible section and TLE list, and a GENERAL page of the
// parameters of importance 0; the tree owns those pages.
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <functional>
#include <string>

#include <vector>

class ParamsArea;
class Parameter;
class ParameterComplex;
class ParameterSimple;
class QItemSelectionModel;
class QStandardItem;
class QStandardItemModel;

using ParamsAreasMap = QMap<QModelIndex, ParamsArea*>;

class ParamsTree : public QTreeView {
    Q_OBJECT
public:
    explicit ParamsTree(QWidget* parent = nullptr);
    ~ParamsTree() override;

    // Frees the previous build; returns the map of pages by item index, or null (and an
    // empty tree) when there is no root.
    ParamsAreasMap* createAreas(ParameterComplex* root, const QString& service);

    QModelIndex getFirstIndexItem() const { return firstIndex; }
    void selectItem(const QModelIndex& index);
    void selectFirstItem();
    void unselectItems();
    ParamsArea* getAreaPtr(const QModelIndex& index) const;
    ParamsAreasMap* getAreasPtrs();
    QModelIndex getCurrentIndex() const;
    QString getCurrentAreaName() const;

signals:
    void sig_valuesUpdate();
    void sig_parametersChenged();
    void sig_itemSelected(const QModelIndex& index);

private:
    void _setup();
    void _init();
    void _connect();
    void _clear();
    void _createGeneralArea(ParameterComplex* root, const QString& service);

    ParameterComplex* root;
    // Not "model": that would hide the view's own model().
    QStandardItemModel* itemModel;
    QItemSelectionModel* selection;
    ParamsAreasMap areasMap;
    QList<QStandardItem*> items;
    // Pages may also be freed by the stack that shows them; the guard keeps the tree
    // from freeing one twice.
    QList<QPointer<ParamsArea>> areas;
    QModelIndex firstIndex;
    bool created;
};

// Steps of a build, over the children of a section in schema order.
void _rec_createAreas(QList<QStandardItem*>& items, QList<QPointer<ParamsArea>>& areas, const QString& service,
                      const std::vector<Parameter*>& children);
void _rec_selectGeneralParams(std::vector<ParameterSimple*>& list, const std::string& service,
                              const ParameterComplex* section);
// The simple parameters and lists below a section, in schema order, that are visible for
// the service along with every section above them and that `take` accepts.
void SelectVisibleParams(std::vector<ParameterSimple*>& list, const std::string& service,
                         const ParameterComplex* section, const std::function<bool(const ParameterSimple&)>& take);
