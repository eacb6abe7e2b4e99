/*
 * The pager keeps a record count and the index of the current record; the page is always worked
 * out from that index and PageSize. A page button turns its page into the index of the page's
 * first record and passes it to SetItems, which checks the pair, refreshes the label and buttons
 * and then tells the embedding frame through OnChange. Disabling the widget empties it without
 * that call, so the owner has to give the count and index anew afterwards.
 */
#include "ufrDataNavigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

#include "uKezLanguage.h"
#include "ufmInputQuery.h"

namespace {

QToolButton* Button(QWidget* parent, const char* name, const char* text, int width) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setText(text);
    // The fixed height of 18 plus the layout's margins of 2 above and below fills the bar's 22
    // exactly.
    b->setFixedSize(width, 18);
    return b;
}

}  // namespace

TfrDataNavigator::TfrDataNavigator(QWidget* owner) : QFrame(owner) {
    setObjectName("frDataNavigator");
    resize(400, 22);
    setFixedHeight(22);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    BtnItemAdd = Button(this, "BtnItemAdd", "+", 18);
    BtnItemDel = Button(this, "BtnItemDel", "-", 18);
    LblItemCount = new QLabel("...", this);
    LblItemCount->setObjectName("LblItemCount");
    LblItemCount->setAlignment(Qt::AlignCenter);
    BtnPageDec = Button(this, "BtnPageDec", "<", 18);
    BtnPageSet = Button(this, "BtnPageSet", "...", 46);
    BtnPageInc = Button(this, "BtnPageInc", ">", 18);
    layout->addWidget(BtnItemAdd);
    layout->addWidget(BtnItemDel);
    // Only the label stretches: at a width of 400 it gets what the buttons (118), the gaps (10)
    // and the margins (4) leave, which is 268.
    layout->addWidget(LblItemCount, 1);
    layout->addWidget(BtnPageDec);
    layout->addWidget(BtnPageSet);
    layout->addWidget(BtnPageInc);
    connect(BtnPageDec, &QToolButton::clicked, this, &TfrDataNavigator::BtnPageDecClick);
    connect(BtnPageInc, &QToolButton::clicked, this, &TfrDataNavigator::BtnPageIncClick);
    connect(BtnPageSet, &QToolButton::clicked, this, &TfrDataNavigator::BtnPageSetClick);
    UpdateLanguage();
}

void TfrDataNavigator::UpdateLanguage() {
    BtnItemAdd->setToolTip(QString::fromStdString(rsfrdatanavigatoritemadd));
    BtnItemDel->setToolTip(QString::fromStdString(rsfrdatanavigatoritemdel));
    LblItemCount->setToolTip(QString::fromStdString(rsfrdatanavigatoritemcount));
    BtnPageDec->setToolTip(QString::fromStdString(rsfrdatanavigatorpagedec));
    BtnPageSet->setToolTip(QString::fromStdString(rsfrdatanavigatorpageset));
    BtnPageInc->setToolTip(QString::fromStdString(rsfrdatanavigatorpageinc));
}

// An empty list still counts as one page. With a page size of 500, 1000 records give 2 pages and
// 1001 give 2 + 1 = 3.
int32_t TfrDataNavigator::PageCount() const {
    if (PageSize <= 0 || count_ <= PageSize) return 1;
    return count_ / PageSize + (count_ % PageSize ? 1 : 0);
}

void TfrDataNavigator::GetPage(int32_t& page, int32_t& place) const {
    page = CurrentPage();
    place = PageSize > 0 ? index_ % PageSize : 0;
}

// The last page is cut at the final record: for 1001 records and index 1000 the page is 2 and both
// ends are 1000. An empty list gives 0 and -1, so a loop from first to last does nothing.
void TfrDataNavigator::GetPageRange(int32_t& first, int32_t& last) const {
    first = PageSize * CurrentPage();
    last = std::min(first + PageSize - 1, count_ - 1);
}

void TfrDataNavigator::SetItems(int32_t count, int32_t index) {
    // A handler that calls back with the values it was just given ends here, so OnChange doesn't
    // run in circles.
    if (count == count_ && index == index_) return;
    if (count < 0) throw EfrDataNavigator(Format("Count items must be more than zero: count = %d", {count}));
    if (count > 0 && (index < 0 || index >= count))
        throw EfrDataNavigator(Format("Index out of bounds: count = %d; index = %d", {count, index}));
    if (count == 0) index = 0;
    count_ = count;
    index_ = index;
    // The new state is stored and shown before OnChange, so the handler can already ask GetPage
    // and GetPageRange for the new page.
    ShowState();
    if (OnChange) OnChange(this, index_);
}

void TfrDataNavigator::ShowState() {
    int32_t first = 0, last = 0;
    GetPageRange(first, last);
    LblItemCount->setText(QString::fromStdString(count_ > 0 ? Format("%d (%d-%d)", {count_, first + 1, last + 1})
                                                            : Format("%d (...)", {count_})));
    const int32_t page = CurrentPage(), pages = PageCount();
    BtnPageSet->setText(QString::number(page + 1));
    // These states keep the page buttons inside 0 .. pages - 1, since their click methods don't
    // check the page themselves.
    BtnPageDec->setEnabled(page > 0);
    BtnPageSet->setEnabled(pages != 1);
    BtnPageInc->setEnabled(page < pages - 1);
}

// Lands on the first record of the page before: from index 1234 with a page size of 500, page 2
// becomes page 1 and the index 500.
void TfrDataNavigator::BtnPageDecClick() { SetItems(count_, (CurrentPage() - 1) * PageSize); }

void TfrDataNavigator::BtnPageIncClick() { SetItems(count_, (CurrentPage() + 1) * PageSize); }

void TfrDataNavigator::BtnPageSetClick() {
    const int32_t page = CurrentPage(), pages = PageCount();
    std::string value = std::to_string(page + 1);
    // Centred over the first form among the owners.
    QWidget* form = nullptr;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (w->isWindow()) {
            form = w;
            break;
        }
    if (!ShowInputQuery(rsfrdatanavigatorpageset, Format("Min = %d, Max = %d", {1, pages}), value, form)) return;
    int n = page + 1;
    // Text that is no number falls back to the present page. A number out of range is drawn to the
    // nearest page, so 0 gives the first and 99 of 3 pages the last.
    if (!TryStrToInt(TrimText(value), n)) n = page + 1;
    const int32_t p = std::clamp<int32_t>(n - 1, 0, pages - 1);
    // Choosing the present page again must not move the current record to the start of that page.
    if (p != page) SetItems(count_, p * PageSize);
}

void TfrDataNavigator::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    const bool on = isEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{BtnItemAdd, BtnItemDel, LblItemCount, BtnPageDec, BtnPageSet,
                                                      BtnPageInc})
        w->setEnabled(on);
    if (on) return;
    // Zeroed directly, without OnChange. After this, giving the former non-empty count and index
    // again counts as a change and fills the label once more.
    count_ = 0;
    index_ = 0;
    LblItemCount->setText("...");
    BtnPageSet->setText("...");
}
