/*
 * Fixes the results of the library's sorts, including the order of equal keys, which plain sorting
 * leaves open. The central rule is that entry k of an index list gives the input position of
 * sorted value k. QuickSort and QuickSortDown return a sorted copy and fill the caller's index
 * list, the number sorts work in place and return that list, and the internal sorts handle a range
 * and carry an existing list along. Small cases are compared entry by entry, while random and NaN
 * inputs are checked through the permutation helper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "vastrel/numerics/Sort.h"

using namespace vastrelUtils;

namespace {

// Commas between bare braces would split the arguments of a test macro; inside the parentheses of
// this call they do not.
std::vector<size_t> Idx(std::initializer_list<size_t> l) { return std::vector<size_t>(l); }

// The index list must be a permutation that carries the input to the sorted copy.
template <typename T>
void ExpectPermutationOf(const std::vector<T>& input, const std::vector<T>& sorted,
                         const std::vector<size_t>& index) {
    // An ASSERT leaves only this helper, so the calling test goes on with its next check.
    ASSERT_EQ(index.size(), input.size());
    // Sorted, a true permutation reads 0, 1, 2 and so on, so a lost or doubled position shows up
    // at once.
    std::vector<size_t> seen(index);
    std::sort(seen.begin(), seen.end());
    for (size_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], k);
    for (size_t k = 0; k < index.size(); ++k) {
        // NaN is not equal to itself, so an equality check would fail even for a correctly placed
        // one. The cast lets the same test compile for integer keys.
        if (std::isnan(static_cast<double>(sorted[k])))
            EXPECT_TRUE(std::isnan(static_cast<double>(input[index[k]])));
        else
            EXPECT_EQ(sorted[k], input[index[k]]) << "at " << k;
    }
}

}  // namespace

// Which of several equal keys comes first is fixed by the partition scheme, and callers
// that read the index list backwards depend on it.
TEST(QuickSortScheme, EqualKeysComeOutInTheSchemesOrder) {
    struct Case {
        size_t n;
        std::vector<size_t> expected;
    };
    // The rows fit swapping equal keys across a middle pivot and then sorting both sides. Four
    // keys first become 3, 2, 1, 0, then each half is swapped again, which gives 2, 3, 0, 1.
    const std::vector<Case> cases = {
        {1, Idx({0})},
        {2, Idx({1, 0})},
        {3, Idx({2, 1, 0})},
        {4, Idx({2, 3, 0, 1})},
        {5, Idx({3, 4, 2, 0, 1})},
    };
    for (const Case& c : cases) {
        // With nothing but equal keys the direction of the sort cannot matter, so both directions
        // and other key types must give the same list.
        const std::vector<double> equal(c.n, 7.5);
        std::vector<size_t> up;
        std::vector<size_t> down;
        QuickSort(equal, up);
        QuickSortDown(equal, down);
        EXPECT_EQ(up, c.expected) << "ascending, n = " << c.n;
        EXPECT_EQ(down, c.expected) << "descending, n = " << c.n;

        const std::vector<int> equalInts(c.n, -3);
        std::vector<size_t> ints;
        QuickSort(equalInts, ints);
        EXPECT_EQ(ints, c.expected) << "int, n = " << c.n;

        const std::vector<size_t> equalSizes(c.n, 42);
        std::vector<size_t> sizes;
        QuickSortDown(equalSizes, sizes);
        EXPECT_EQ(sizes, c.expected) << "size_t descending, n = " << c.n;
    }
}

TEST(QuickSortScheme, ExamplesGiveTheExpectedOrderAndPermutation) {
    struct Case {
        std::vector<double> in;
        bool down;
        std::vector<double> sorted;
        std::vector<size_t> index;
    };
    const std::vector<Case> cases = {
        {{3, 1, 2}, false, {1, 2, 3}, Idx({1, 2, 0})},
        {{3, 1, 2}, true, {3, 2, 1}, Idx({0, 2, 1})},
        {{1, 1, 2}, false, {1, 1, 2}, Idx({1, 0, 2})},
        {{2, 1, 1}, true, {2, 1, 1}, Idx({0, 2, 1})},
        {{5}, false, {5}, Idx({0})},
        {{-1, -5, 4, 0}, false, {-5, -1, 0, 4}, Idx({1, 0, 3, 2})},
    };
    for (const Case& c : cases) {
        std::vector<size_t> index;
        const std::vector<double> sorted = c.down ? QuickSortDown(c.in, index) : QuickSort(c.in, index);
        EXPECT_EQ(sorted, c.sorted);
        EXPECT_EQ(index, c.index);
    }
}

TEST(QuickSortScheme, RandomListsWithManyTiesSortAndCarryTheirPositions) {
    std::mt19937 gen(12345);
    // Only seven different keys exist, so from ten values on ties are certain.
    std::uniform_int_distribution<int> key(0, 6);
    for (size_t n : {2u, 3u, 10u, 17u, 100u, 1001u}) {
        std::vector<double> values(n);
        for (double& v : values) v = key(gen);
        std::vector<size_t> index;
        const std::vector<double> up = QuickSort(values, index);
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
        ExpectPermutationOf(values, up, index);

        const std::vector<double> down = QuickSortDown(values, index);
        // A descending list is ascending when read from its end.
        EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));
        ExpectPermutationOf(values, down, index);

        // The copy is sorted, the input is not touched.
        std::vector<double> copy(values);
        EXPECT_EQ(QuickSort1(values), up);
        EXPECT_EQ(values, copy);
    }
}

TEST(QuickSortScheme, LongRunsOfEqualOrOrderedKeysStayShallow) {
    // The right part is a loop, so neither case recurses deeply.
    for (const bool ordered : {false, true}) {
        // When ordered is set, these ones are overwritten with 200000 down to 1, so the ascending
        // sort has to reverse the whole list.
        std::vector<double> values(200000, 1.0);
        if (ordered)
            for (size_t k = 0; k < values.size(); ++k) values[k] = static_cast<double>(values.size() - k);
        std::vector<size_t> index;
        // Depth is not measured; recursion that grew with the length would show as an exhausted
        // stack.
        const std::vector<double> up = QuickSort(values, index);
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
        ASSERT_EQ(index.size(), values.size());
    }
}

TEST(QuickSortScheme, NaNKeysDoNotRunOffTheList) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> inputs = {
        {nan}, {nan, nan, nan}, {1, nan, 0}, {nan, 3, 2, 1, nan}, {5, 4, nan, 2, 1, 0, nan, 7}};
    // NaN compares false with every number, so no sorted order can be asked for, only that each
    // input position comes out exactly once.
    for (const auto& in : inputs) {
        std::vector<size_t> index;
        ExpectPermutationOf(in, QuickSort(in, index), index);
        ExpectPermutationOf(in, QuickSortDown(in, index), index);
    }
}

TEST(QuickSortScheme, CallersIndexListIsSizedOrKeptAsTheRulesSay) {
    const std::vector<double> empty;
    std::vector<size_t> index = Idx({9, 9, 9});
    // The order of these two calls matters: the descending sort leaves the list alone on empty
    // input, and the ascending one then clears that same list.
    QuickSortDown(empty, index);
    EXPECT_EQ(index, Idx({9, 9, 9}));
    QuickSort(empty, index);
    EXPECT_TRUE(index.empty());

    // Earlier entries, longer or shorter, play no part.
    const std::vector<double> three = {3, 1, 2};
    // An empty, a too short and a too long list must all end with exactly three entries.
    for (std::vector<size_t> start : {Idx({}), Idx({7}), Idx({5, 5, 5, 5, 5})}) {
        QuickSort(three, start);
        EXPECT_EQ(start, Idx({1, 2, 0}));
    }
    for (std::vector<size_t> start : {Idx({}), Idx({7}), Idx({5, 5, 5, 5, 5})}) {
        QuickSortDown(three, start);
        EXPECT_EQ(start, Idx({0, 2, 1}));
    }
}

TEST(QuickSortScheme, InternalSortCoversOnlyTheGivenRange) {
    std::vector<double> values = {9, 8, 3, 1, 2, 0};
    std::vector<size_t> index = Idx({0, 1, 2, 3, 4, 5});
    // Both bounds are inclusive. Places 2 to 4 hold 3, 1, 2 and get sorted, while 9, 8 and the
    // final 0 stay although they are out of order.
    quickSortInternal(values, 2, 4, index);
    EXPECT_EQ(values, (std::vector<double>{9, 8, 1, 2, 3, 0}));
    EXPECT_EQ(index, Idx({0, 1, 3, 4, 2, 5}));

    std::vector<unsigned long> counts = {1, 5, 3};
    // Entries that are not positions show that the list is permuted along with the keys and not
    // numbered afresh: 5 stood beside 11, so 11 comes first.
    std::vector<size_t> idx = Idx({10, 11, 12});
    quickSortInternalDown(counts, 0, 2, idx);
    EXPECT_EQ(counts, (std::vector<unsigned long>{5, 3, 1}));
    EXPECT_EQ(idx, Idx({11, 12, 10}));
}

TEST(NumberSorts, SortInPlaceAndReturnThePermutation) {
    std::vector<double> d = {3, 1, 2};
    EXPECT_EQ(SortDouble(d), Idx({1, 2, 0}));
    EXPECT_EQ(d, (std::vector<double>{1, 2, 3}));

    std::vector<double> dd = {3, 1, 2};
    EXPECT_EQ(SortDoubleDown(dd), Idx({0, 2, 1}));
    EXPECT_EQ(dd, (std::vector<double>{3, 2, 1}));

    std::vector<size_t> s = {4, 4, 1, 9};
    // Only the ends are checked; the order of the two equal fours is left open here.
    const std::vector<size_t> si = SortSizeT(s);
    EXPECT_EQ(s, Idx({1, 4, 4, 9}));
    EXPECT_EQ(si[0], 2u);
    EXPECT_EQ(si[3], 3u);

    std::vector<size_t> sd = {7, 7};
    EXPECT_EQ(SortSizeTDown(sd), Idx({1, 0}));  // the descending scheme's tie order

    std::vector<int> i = {5, -2, 0, -2, 3};
    SortInt(i);
    EXPECT_EQ(i, (std::vector<int>{-2, -2, 0, 3, 5}));

    std::vector<double> none;
    EXPECT_TRUE(SortDouble(none).empty());
    EXPECT_TRUE(SortDoubleDown(none).empty());
    EXPECT_TRUE(none.empty());
}

TEST(NumberSorts, ResidualsOrderByAbsoluteValueWithoutTouchingTheCaller) {
    const std::vector<double> residuals = {-3, 1, 2};
    // The keys are 3, 1, 2 after dropping the sign, so -3 comes last.
    EXPECT_EQ(SortByResMNK(residuals), Idx({1, 2, 0}));
    EXPECT_EQ(residuals, (std::vector<double>{-3, 1, 2}));
    // -0.0 and 0.0 are the same key: the two-element tie order.
    EXPECT_EQ(SortByResMNK({-0.0, 0.0}), Idx({1, 0}));
    EXPECT_TRUE(SortByResMNK({}).empty());
}

TEST(NumberSorts, FarPointsSortByTheirLastFieldAsWholeRecords) {
    // Both x and y hold the old place plus one, so a record that was torn apart or moved wrongly
    // can be recognised.
    std::vector<FarPoint> points = {{1, 1, 5.0}, {2, 2, 1.0}, {3, 3, 5.0}, {4, 4, 1.0}};
    quickSortFarPointsInternal(points, 0, 3);
    std::vector<double> xs;
    for (const FarPoint& p : points) xs.push_back(p.x);
    for (const FarPoint& p : points) EXPECT_EQ(p.y, p.x);  // records moved whole
    EXPECT_EQ(points[0].dist, 1.0);
    EXPECT_EQ(points[3].dist, 5.0);
    // Same scheme as the number sorts: keys 5,1,5,1 give positions 3,1,2,0.
    std::vector<size_t> index;
    QuickSort(std::vector<double>{5, 1, 5, 1}, index);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(xs[k], static_cast<double>(index[k] + 1));

    // Three equal keys come out reversed, as in the three-key row of the index lists.
    std::vector<FarPoint> same = {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}};
    quickSortFarPointsInternal(same, 0, 2);
    EXPECT_EQ(same[0].x, 2);
    EXPECT_EQ(same[1].x, 1);
    EXPECT_EQ(same[2].x, 0);
}

TEST(NumberSorts, TextOrderComparesBytesThenLength) {
    struct Case {
        std::string a, b;
        bool less;
    };
    // Bytes compare as unsigned, so 0xff follows a letter even where char is signed. A prefix
    // comes before the longer text, equal texts are not less, and the explicit length 3 keeps the
    // zero byte and what follows it in the string.
    const std::vector<Case> cases = {
        {"ab", "abc", true},   {"abc", "ab", false}, {"b", "abc", false}, {"abc", "abc", false},
        {"", "a", true},       {"", "", false},      {"A", "a", true},    {"a", "\xff", true},
        {"\xff", "a", false},  {std::string("a\0b", 3), std::string("a\0c", 3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(mycomp(c.a, c.b), c.less) << c.a << " / " << c.b;
}
