#pragma once
// The items of one list parameter. Adding and deleting go through the parameter, so the
// view and the node hold the same values.
#include <QListView>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class ParameterList;
class QItemSelectionModel;
class QStringListModel;

class ListView : public QListView {
    Q_OBJECT
public:
    ListView(ParameterList* list, QWidget* parent = nullptr);

    void addItem(QString const& value);
    void addItems(QStringList const& values);
    void deleteItem(QModelIndex const& index);

    int getItemsAmount() const;
    // True when the list is at (or below) its least item count, so nothing may be deleted.
    bool isWithMimimumItems() const;
    QModelIndex getCurrentIndex() const;

signals:
    void sig_isSelected(bool);

public slots:
    void sl_reinit();

private:
    void _setup();
    void _init(ParameterList* list);
    void _connect();
    void _initVListAndModel();

    ParameterList* list;
    QStringListModel* model;
    QItemSelectionModel* selection;
};
