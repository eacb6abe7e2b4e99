#pragma once
// The editor row of one parameter: a "?" button for its documentation and the editor
// that fits the node's kind, type and facets. Every change is written into the node at
// once and reported by sig_chenged; sig_update reloads the editor from the node.
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ParameterSimple;
class QEvent;
class QGridLayout;
class QLineEdit;
class QPushButton;

class ParamSimple : public QWidget {
    Q_OBJECT
public:
    explicit ParamSimple(ParameterSimple* param, QWidget* parent = nullptr);
    ~ParamSimple() override;

signals:
    void sig_chenged();
    void sig_hovered(bool);
    void sig_update();

public slots:
    void sl_dialogInfo();

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void _setup();
    void _init(ParameterSimple* param);
    void _initLayout();
    void _initTitleFont();
    void _initTextDocUrl();
    void _initButtonInfo();
    void _connect();
    void _addControl();

    void _addCheckBox();
    void _addSpinIntBox();
    void _addSpinDoubleBox();
    void _addRadioButtons();
    void _addLineEdit();
    void _addLineEdit_dirPath();
    void _addLineEdit_filePath();
    void _addLineEdit_email();
    void _addLineEdit_password();
    void _addLineEdit_fitkey();
    void _addLineEdit_filterkey();
    void _addListItems();
    void _addListItems_filePaths();
    void _addListItems_fitkeys();
    void _addListItems_filterKeys();
    void _addTLEsField();

    // Shared by the builders above. `pattern`: the validator's expression, or null for
    // any text; a validated field is coloured by whether its text is complete.
    QLineEdit* addTextField(const char* pattern);
    void addBrowseButton(QLineEdit* edit, bool folder);
    // `askItems` is the builder's add step: the items to add, none after a cancel.
    void addListField(std::function<QStringList()> askItems);

    ParameterSimple* param;
    QGridLayout* mainLayout;
    QGridLayout* controlLayout;
    QFont titleFont;
    QString titleText;
    QString docText;
    QString docUrl;
    QPushButton* buttonInfo;
};

// The TLE field's "Warning!" box (by default a warning with one Ok button through
// showEditorMessage). Returns the function it replaces; tests put a recorder in its place.
using TLEWarningBox = void (*)(QWidget* parent, const QString& title, const QString& text);
TLEWarningBox setTLEWarningBox(TLEWarningBox box);
