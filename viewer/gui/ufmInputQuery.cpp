/*
 * Asks the user for one line of text in a modal dialog. ShowInputQuery builds the dialog on the
 * stack, lets Prepare fill and place it, and copies the edited text back only when exec() gives
 * mrOk. The buttons, Enter in the edit line and reject() all end in done() with an mr code, so the
 * caller needs to compare with mrOk alone.
 */
#include "ufmInputQuery.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "uKezAnchors.h"
#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "ufmMessageDlg.h"

TfmInputQuery::TfmInputQuery() : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("fmInputQuery");
    resize(260, 100);
    setMinimumHeight(100);
    setMaximumHeight(100);

    Label1 = new QLabel(this);
    Label1->move(8, 8);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, 32, 244, Edit1->sizeHint().height());
    SetAnchors(Edit1, akLeft | akTop | akRight);
    Edit1->installEventFilter(this);

    Button1 = new QPushButton(this);
    Button1->setGeometry(89, 64, 75, 25);
    SetAnchors(Button1, akTop | akRight);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mrOk); });

    Button2 = new QPushButton(this);
    Button2->setGeometry(177, 64, 75, 25);
    SetAnchors(Button2, akTop | akRight);
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Escape and the title bar's close button reach QDialog through here, so they also end with
// mrCancel and not with QDialog's own code.
void TfmInputQuery::reject() { done(mrCancel); }

bool TfmInputQuery::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter (13) and a line feed (10) confirm.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == "\r" ||
            key->text() == "\n") {
            Button1->click();
            // Reported as handled, so the key goes neither to Edit1 nor on to the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmInputQuery::Prepare(const std::string& caption, const std::string& prompt, const std::string& value,
                            QWidget* owner) {
    Button1->setText(QString::fromStdString(rstextok));
    Button2->setText(QString::fromStdString(rstextcancel));
    setWindowTitle(QString::fromStdString(caption));
    Label1->setText(QString::fromStdString(prompt));
    Label1->adjustSize();
    // The label's left margin counts twice to leave the same gap on the right: at x = 8 a
    // 300-pixel prompt needs 316.
    const int need = QFontMetrics(Label1->font()).horizontalAdvance(Label1->text()) + 2 * Label1->x();
    if (width() < need) {
        resize(std::min(need, 800), height());
        ApplyAnchors(this);
    }
    Edit1->setText(QString::fromStdString(value));
    RestoreApplication();
    // Placed last, because PlaceOver works from the size that a long prompt may have changed.
    setGeometry(QRect(PlaceOver(owner, size()), size()));
}

bool ShowInputQuery(const std::string& caption, const std::string& prompt, std::string& value, QWidget* owner) {
    TfmInputQuery dialog;
    dialog.Prepare(caption, prompt, value, owner);
    const bool ok = dialog.exec() == mrOk;
    if (ok) value = dialog.Edit1->text().toStdString();
    return ok;
}
