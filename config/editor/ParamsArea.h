#pragma once
// One page of editor rows: the parameters of a section, of a given list (the GENERAL
// page and search results) or the field of one TLE list. Rows edit the tree's nodes
// themselves, so a parameter shown on two pages is one value.
#include <QScrollArea>
#include <QString>

#include <memory>
#include <vector>

class ParamSimple;
class ParameterComplex;
class ParameterListTLEs;
class ParameterSimple;
class QStandardItem;
class QVBoxLayout;

class ParamsArea : public QScrollArea {
    Q_OBJECT
public:
    // A list page: one row per parameter, in list order.
    ParamsArea(const std::vector<ParameterSimple*>& list, QStandardItem* item, const QString& name,
               QWidget* parent = nullptr);
    // A TLE page: the field of one TLE list.
    ParamsArea(ParameterListTLEs* tles, QStandardItem* item, const QString& service, QWidget* parent = nullptr);
    // A section page: the section's visible parameters that are not sections.
    ParamsArea(ParameterComplex* section, QStandardItem* item, const QString& service, QWidget* parent = nullptr);
    // A search page: the parameters whose key or English name holds the filter text.
    ParamsArea(const std::vector<ParameterSimple*>& list, const QString& filter, const QString& name,
               QWidget* parent = nullptr);
    ~ParamsArea() override;

    ParameterComplex* getParameterPtr() const { return parameter; }
    QStandardItem* getItemPtr() const { return item; }
    int getType() const { return type; }
    QString getAreaName() const { return areaName; }
    // The rows in display order (they are child widgets of the page).
    std::vector<ParamSimple*> getParamSimples() const { return paramSimples; }

    // Parameters whose key, or else English name, holds the filter (ignoring case), in
    // list order; an empty filter takes them all.
    static std::vector<ParameterSimple*> _selectSublist(const std::vector<ParameterSimple*>& list,
                                                        const QString& filter);

signals:
    void sig_valuesUpdate();
    void sig_parametersChenged();
    void sig_serviceChenged(const QString& service);

public slots:
    void sl_scrollup();
    void sl_serviceChenged(const QString& service);

private:
    void _setup();
    void _init(const std::vector<ParameterSimple*>& list, QStandardItem* item, const QString& name);
    void _init(ParameterListTLEs* tles, QStandardItem* item, const QString& service);
    void _init(ParameterComplex* section, QStandardItem* item, const QString& service);
    void _initSearch(const std::vector<ParameterSimple*>& list, const QString& filter, const QString& name);
    void _connect();
    void _initType();
    void _createArea();
    void _createArea_byList(const std::vector<ParameterSimple*>& list);
    void _createArea_TLE(ParameterListTLEs* tles);
    void _setContent(QWidget* content, QVBoxLayout* box);
    // A row for the node, connected to the page's update and change signals.
    ParamSimple* _addRow(ParameterSimple* node);

    ParameterComplex* parameter;
    std::vector<ParamSimple*> paramSimples;
    QStandardItem* item;
    QString service;
    int type;
    QString areaName;
    // The holder node a TLE page makes for itself.
    std::unique_ptr<ParameterComplex> ownParameter;
};
