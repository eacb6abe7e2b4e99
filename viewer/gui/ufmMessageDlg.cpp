/*
 * Builds a modal message window and turns the pressed button into a number for the caller.
 * ShowMessageDlg makes a fresh dialog, Prepare fills it and exec runs it until a button handler or
 * reject calls done with a modal result. The steps of Prepare depend on their order: the button
 * row may widen the dialog, the text then sizes it from that width, and the place over the owner
 * is computed from the final size.
 */
#include "ufmMessageDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstdlib>

#include "uKezAnchors.h"
#include "uKezApplication.h"
#include "uKezLanguage.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Returns a reference to the language string itself, so a button gets the caption that string
// holds when the dialog is prepared. A kind outside the list reads as Close, in step with
// ModalResultOf.
const std::string& CaptionOf(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return rstextyes;
        case mbNo: return rstextno;
        case mbOK: return rstextok;
        case mbCancel: return rstextcancel;
        case mbAbort: return rstextabort;
        case mbRetry: return rstextretry;
        case mbIgnore: return rstextignore;
        case mbAll: return rstextall;
        case mbNoToAll: return rstextnotoall;
        case mbYesToAll: return rstextyestoall;
        case mbHelp: return rstexthelp;
        case mbClose:
        default: return rstextclose;
    }
}

}  // namespace

int ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbNoToAll: return mrNoToAll;
        case mbYesToAll: return mrYesToAll;
        case mbHelp: return mrHelp;
        case mbClose:
        default: return mrClose;
    }
}

// The sizes here are starting values that later steps measure against: the text box leaves 360 -
// 246 = 114 pixels of width and 180 - 114 = 66 of height to the rest of the dialog, and SetText
// adds those margins to the size of the text.
TfmMessageDlg::TfmMessageDlg() : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("fmMessageDlg");
    setWindowTitle("Message");
    resize(360, 180);
    setMinimumSize(340, 150);

    Image1 = new QLabel(this);
    Image1->setGeometry(16, 16, 64, 64);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    SetAnchors(Image1, akLeft | akTop);

    Memo1 = new QTextEdit(this);
    Memo1->setGeometry(96, 8, 246, 114);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = Memo1->palette();
    // The text box takes the window's background colour, so that with no frame it looks like a
    // label while still being able to scroll.
    pal.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(pal);
    SetAnchors(Memo1, akAll);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 134, 344, 2);
    SetAnchors(Bevel1, akLeft | akRight | akBottom);

    // Never shown: a template from which CreateButtons takes the right edge, top, height and least
    // width of the real buttons.
    ButtonFake = new QPushButton(this);
    ButtonFake->setGeometry(276, 145, 75, 25);
    ButtonFake->hide();
    SetAnchors(ButtonFake, akRight | akBottom);

    // The order is fixed by the icon numbers in Prepare: 0 warning, 1 error, 2 information, 3
    // confirmation.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    for (QStyle::StandardPixmap icon : icons) ImageList1.push_back(style()->standardIcon(icon).pixmap(64, 64));
}

std::vector<QPushButton*> TfmMessageDlg::Buttons() const { return buttons_; }

// QDialog's own reject would end with 0, which is mrNone here; callers are to get mrCancel.
void TfmMessageDlg::reject() { done(mrCancel); }

void TfmMessageDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (DefaultButton) DefaultButton->setFocus(Qt::OtherFocusReason);
}

// Lays the row out from right to left, walking the list backwards, and inserts at the front of
// buttons_ so that it still reads from left to right. The first button made, the rightmost,
// becomes DefaultButton: No for {mbYes, mbNo}. An empty list leaves it null, which showEvent
// checks.
void TfmMessageDlg::CreateButtons(const TMsgDlgButtons& buttons) {
    DefaultButton = nullptr;
    const int top = ButtonFake->y();
    int right = ButtonFake->x() + ButtonFake->width();
    const QFontMetrics fm(font());
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const QString caption = Q(CaptionOf(*it));
        auto* b = new QPushButton(caption, this);
        const int width = std::max(ButtonFake->width(), fm.horizontalAdvance(caption) + 16);
        b->setGeometry(right - width, top, width, ButtonFake->height());
        SetAnchors(b, akRight | akBottom);
        const int result = ModalResultOf(*it);
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        if (!DefaultButton) DefaultButton = b;
        right = b->x() - 6;
        buttons_.insert(buttons_.begin(), b);
    }
    // Buttons that do not fit with a 6 pixel margin widen the dialog; they move with its
    // right edge and the text grows with it.
    if (right < 6) {
        // With five buttons of 75 pixels the left edges are 276, 195, 114, 33 and -48, and right
        // ends at -54; the width grows from 360 to 414 and the leftmost button moves to 6.
        resize(width() + std::abs(right), height());
        ApplyAnchors(this);
    }
}

void TfmMessageDlg::SetText(const std::string& text) {
    QString all = Q(text);
    // The pairs must go first: replacing single carriage returns before them would turn one "\r\n"
    // into two line breaks.
    all.replace("\r\n", "\n").replace('\r', '\n');
    const QStringList lines = all.split('\n');
    Memo1->setPlainText(lines.join('\n'));
    const QFontMetrics fm(font());
    int textWidth = 0;
    for (const QString& line : lines) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
    const int lineHeight = fm.height();
    // A longest line of 300 pixels asks for 300 + 114 = 414; one of 600 asks for 714 and is held
    // to 500, where the text box wraps it. Text too tall for the 450 limit is reached through the
    // vertical scroll bar.
    const int needWidth = textWidth + (width() - Memo1->width());
    const int needHeight = (lineHeight + 1) * static_cast<int>(lines.size()) + 6 + (height() - Memo1->height());
    int w = width(), h = height();
    if (needWidth > w) w = std::min(needWidth, 500);
    if (needHeight > h) h = std::min(needHeight, 450);
    if (w != width() || h != height()) {
        resize(w, h);
        ApplyAnchors(this);
    }
}

void TfmMessageDlg::Prepare(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons, QWidget* owner,
                            bool centred) {
    switch (type) {
        case mtWarning: setWindowTitle(Q(rstextwarning)); break;
        case mtError: setWindowTitle(Q(rstexterror)); break;
        case mtInformation: setWindowTitle(Q(rstextinformation)); break;
        case mtConfirmation: setWindowTitle(Q(rstextconfirmation)); break;
        default: break;
    }
    // Warnings and mtCustom share icon 0; mtCustom also keeps the title set by the constructor.
    int icon = 0;
    if (type == mtError) icon = 1;
    if (type == mtInformation) icon = 2;
    if (type == mtConfirmation) icon = 3;
    Image1->setPixmap(ImageList1[static_cast<std::size_t>(icon)]);
    CreateButtons(buttons);
    SetText(text);
    RestoreApplication();
    setGeometry(QRect(PlaceOver(owner, size()), size()));
    // Alignment belongs to the text blocks, so it is merged in after SetText has created them.
    QTextCursor cursor(Memo1->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    cursor.mergeBlockFormat(format);
}

int ShowMessageDlg(const std::string& text, TMsgDlgType type, const TMsgDlgButtons& buttons, QWidget* owner,
                   bool centred) {
    TfmMessageDlg dialog;
    dialog.Prepare(text, type, buttons, owner, centred);
    return dialog.exec();
}
