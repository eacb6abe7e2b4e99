/*
 * Shows the header cards of the active frame as read-only text under the file's name. ShowHeader
 * does all the filling and clearing; it runs when the window is about to be shown and on frame
 * events while it is visible. The scroll position is carried over from one frame to the next
 * through ScrollPos.
 */
#include "ufmImageHeader.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "ufrFrameDock.h"

TfmImageHeader* fmImageHeader = nullptr;

TfmImageHeader::TfmImageHeader() {
    setObjectName("fmImageHeader");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    Label1 = new QLabel("...", this);
    Label1->setAlignment(Qt::AlignCenter);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The system's fixed-pitch font, 13 pixels high, so the cards' columns line up.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    Memo1->setFont(font);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    if (KezSurvey) KezSurvey->Events.AddHandler(MakeSurveyHandler(&TfmImageHeader::FitStateHandler, this), evnFitState);
}

void TfmImageHeader::ShowDock() {
    // Filled on every showing, because FitStateHandler ignores events while the window is hidden
    // and the old text may be out of date.
    ShowHeader(KezSurvey ? KezSurvey->GetActiveFits() : nullptr);
    TfmFormDock::ShowDock();
}

void TfmImageHeader::FreeDock() {
    // Removed before the base call frees the form, so no later event reaches it.
    if (KezSurvey) KezSurvey->Events.RemoveHandler(MakeSurveyHandler(&TfmImageHeader::FitStateHandler, this), evnFitState);
    TfmFormDock::FreeDock();
}

void TfmImageHeader::ShowHeader(TKezFits* frame) {
    // Painting is held back until the text and scroll position are both set, which avoids showing
    // the steps between.
    Memo1->setUpdatesEnabled(false);
    if (frame && frame->IsActive()) {
        Label1->setText(QString::fromStdString(ExtractFileName(frame->GetFileName())));
        QString text;
        for (const std::string& card : frame->HeaderCards()) {
            if (!text.isEmpty()) text += '\n';
            // Each card becomes exactly 80 characters: a longer one is cut, and one of 30 gets 50
            // blanks. Latin-1 turns each byte into one character, so the columns keep their
            // places.
            std::string line = card.substr(0, 80);
            line.resize(80, ' ');
            text += QString::fromLatin1(line.data(), 80);
        }
        Memo1->setPlainText(text);
        // Setting the text resets the view to the top, so the position is restored afterwards; the
        // scroll bar limits it if this header is shorter.
        Memo1->verticalScrollBar()->setValue(ScrollPos);
    } else {
        Label1->setText("...");
        // Must be read before the clear, which empties the scroll range.
        ScrollPos = Memo1->verticalScrollBar()->value();
        Memo1->clear();
    }
    Memo1->setUpdatesEnabled(true);
}

void TfmImageHeader::FitStateHandler(const TKezSurveyEventArgs& args) {
    if (!DockFrame || !DockFrame->IsShowing()) return;
    ShowHeader(args.Fits);
}

void TfmImageHeader::LoadSettings() {
    TfmFormDock::LoadSettings();
    if (!DockFrame || (KezProfile && KezProfile->Ini && KezProfile->AppSaveWindows &&
                       KezProfile->Ini->SectionExists(objectName().toStdString())))
        return;
    // Wide enough for a whole card of 80 columns beside the scroll bar.
    const int card = Memo1->fontMetrics().horizontalAdvance(QString(80, 'M')) + 2 * int(Memo1->document()->documentMargin());
    const int bar = Memo1->verticalScrollBar()->sizeHint().width();
    // With characters 8 pixels wide, a document margin of 4 and a bar of 16, the width is 640 + 8
    // + 16 + 4 = 668.
    DockFrame->SetContentSize(card + bar + 4, 420);
}

void TfmImageHeader::UpdateLanguage() {
    SetCaption(rsfmimageheadercaption);
    TfmFormDock::UpdateLanguage();
}
