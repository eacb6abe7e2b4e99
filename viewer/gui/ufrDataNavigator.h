#pragma once
// A one-line pager over a long list of records shown a page at a time in a grid: the
// number of records, the current record and the page size, the total with the range of
// the page, the previous, chosen and next page, and buttons to add and delete a record
// (which the embedding frame binds).
#include <QFrame>

#include <cstdint>
#include <functional>
#include <stdexcept>

class QLabel;
class QToolButton;

class EfrDataNavigator : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TfrDataNavigator : public QFrame {
    Q_OBJECT
public:
    explicit TfrDataNavigator(QWidget* owner);

    // Sets count and index, shows them and calls OnChange; nothing when both are the
    // present ones. A negative count, or an index outside 0 .. count - 1 for a count
    // above 0, raises EfrDataNavigator and changes nothing; for count 0 the index is 0.
    void SetItems(int32_t count, int32_t index);
    // The current page (0-based) and the place of the current record on it.
    void GetPage(int32_t& page, int32_t& place) const;
    // The first and last record index of the current page.
    void GetPageRange(int32_t& first, int32_t& last) const;
    int32_t PageCount() const;
    void UpdateLanguage();

    void BtnPageDecClick();
    void BtnPageIncClick();
    void BtnPageSetClick();

    int32_t PageSize = 500;
    int32_t Count() const { return count_; }
    int32_t ItemIndex() const { return index_; }
    std::function<void(TfrDataNavigator*, int32_t)> OnChange;

    QToolButton* BtnItemAdd = nullptr;
    QToolButton* BtnItemDel = nullptr;
    QLabel* LblItemCount = nullptr;
    QToolButton* BtnPageDec = nullptr;
    QToolButton* BtnPageSet = nullptr;
    QToolButton* BtnPageInc = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowState();
    int32_t CurrentPage() const { return PageSize > 0 ? index_ / PageSize : 0; }

    int32_t count_ = 0;
    int32_t index_ = 0;
};
