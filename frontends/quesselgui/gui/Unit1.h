#pragma once
// The window of quesselgui: pick measurement files, their format, the output format and
// folder and a few header values, and convert each file through quessel.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

#include "QuesselGuiModel.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// A line edit with its label above it.
class TLabeledEdit : public QWidget {
    Q_OBJECT
public:
    TLabeledEdit(const QString& label, const QString& text, QWidget* parent);
    QString Text() const;
    void SetText(const QString& text);

    QLabel* EditLabel;
    QLineEdit* Edit;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The converter is "quessel" in programFolder; the settings file is named after
    // programName. Empty texts take the running program's folder and file name.
    explicit TForm1(const QString& programFolder = QString(), const QString& programName = QString(),
                    QWidget* parent = nullptr);

    // The checked input and output formats ("" when no input button is checked).
    std::string InputFormatName() const;
    std::string OutputFormatName() const;
    // The files of the last confirmed choice.
    QStringList ChosenFiles() const { return files_; }
    QString SettingsFile() const { return settingsPath_; }

    QPushButton* Button1;
    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton4;
    QTabWidget* PageControl1;
    QGroupBox* GroupBox2;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton9;
    QRadioButton* RadioButton8;
    TLabeledEdit* LabeledEdit1;
    QPushButton* Button3;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox1;
    TLabeledEdit* LabeledEdit2;
    TLabeledEdit* LabeledEdit3;
    TLabeledEdit* LabeledEdit4;
    QComboBox* ComboBox1;
    QPushButton* Button2;
    QPlainTextEdit* Memo1;
    QFileDialog* OpenDialog1;
    QFileDialog* SelectDirectoryDialog1;

public slots:
    void FormCreate();
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void RadioButton6Click();
    void RadioButton7Click();
    void RadioButton8Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    using Handler = void (TForm1::*)();
    // The button of a number (1 to 9) and the handler its checking runs.
    QRadioButton* Radio(int number) const;
    static Handler RadioHandler(int number);
    TQuesselGuiSettings CurrentSettings() const;
    void ApplySettings(const TQuesselGuiSettings& settings);

    QString programFolder_;
    QString settingsPath_;
    QStringList files_;
};
