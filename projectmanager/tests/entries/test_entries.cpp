/*
 * Checks the entry records and the lists that hold them: defaults, equality, copying, index
 * errors, walking and searching. The lists store their own copies, yet hand out pointers that stay
 * good while the list grows or is sorted. The search list has two modes: unsorted it compares
 * names as written, sorted it compares resolved names. It keeps those resolved names between
 * calls, so the last tests change entries behind its back and expect searches and later sorts to
 * follow.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "projectmanager/entries/uWulEntries.h"

using namespace wul;
namespace fs = std::filesystem;

TEST(Entries, ClearGivesTheDefaults) {
    TWulEntryProjectSpec project{5, "p", lpsOpen, 9, "/d", 2, 3};
    project.Clear();
    EXPECT_EQ(project.Status, lpsClose);
    EXPECT_EQ(project.Id, 0);
    EXPECT_EQ(project.Name, "");
    TWulEntryFitsFileInput input{1, "f", 6, "r"};
    input.Clear();
    // Cleared does not mean zero throughout: the default status is 5 here, 2 for a series and
    // lpsClose for a project.
    EXPECT_EQ(input.Status, 5);
    EXPECT_EQ(input.OriginFileName, "");
    TWulEntrySeriesPull series{1, "s", 2, 3, "r"};
    series.Clear();
    EXPECT_EQ(series.Status, 2);
    // The sum below reads the last element of each array, 7 and 11 here, so a Clear that stopped
    // short would leave it above 0.
    TWulFitsFileCounters counters{1, {1, 2, 3, 4, 5, 6, 7}, 8, {9, 10, 11}};
    counters.Clear();
    EXPECT_EQ(counters.All + counters.Status[6] + counters.NoDownload + counters.Download[2], 0);

    TWulEntryRawSource raw = TWulEntryRawSource::Make(4, "0001/a.conf", "/home/u/a.conf", "/data/raw");
    EXPECT_EQ(raw.ConfFile.Id, 4);
    EXPECT_EQ(raw.ConfFile.FileName, "0001/a.conf");
    EXPECT_EQ(raw.ConfFile.OriginFileName, "/home/u/a.conf");
    EXPECT_EQ(raw.Directory, "/data/raw");
}

TEST(Entries, EqualityComparesEveryField) {
    const TWulEntryFitsFileRegister base{1, "a.fits", 2, "reg", 3, 4, "rep"};
    // One copy per field, each differing from the base in that field alone. The texts differ just
    // by case or a trailing blank, so the comparison has to be exact. A field added to the type
    // needs another copy here.
    std::vector<TWulEntryFitsFileRegister> changed(7, base);
    changed[0].Id = 9;
    changed[1].OriginFileName = "A.fits";
    changed[2].RegId = 9;
    changed[3].RegName = "reg ";
    changed[4].ConfFileId = 9;
    changed[5].Status = 9;
    changed[6].Report = "Rep";
    EXPECT_TRUE(base == TWulEntryFitsFileRegister(base));
    for (size_t i = 0; i < changed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(base == changed[i]);
    }
}

TEST(EntryLists, OwnCopiesOfTheirEntries) {
    TWulEntryFitsFilePullList list;
    TWulEntryFitsFilePull entry{7, "reg7", 0, "", 3, 0, 2, ""};
    EXPECT_EQ(list.Add(entry), 0);
    entry.RegName = "changed";
    EXPECT_EQ(list.Get(0).RegName, "reg7");
    TWulEntryFitsFilePull read = list.Get(0);
    list.Add({8, "reg8", 0, "", 4, 0, 2, ""});
    // The name reg7 now stands at index 0 and index 2, with 3 and 4 as the fifth value. A lookup
    // by name needs that number as well to pick the right one.
    list.Add({9, "reg7", 0, "", 4, 0, 2, ""});
    list.Put(1, {8, "reg8", 80, "res", 4, 11, 5, ""});
    EXPECT_EQ(list.Get(1).ResId, 80);
    EXPECT_EQ(list.IndexOfRegId(8), 1);
    EXPECT_EQ(list.IndexOfRegId(10), -1);
    EXPECT_EQ(list.IndexOfRegName("reg7", 4), 2);
    EXPECT_EQ(list.IndexOfRegName("reg7", 3), 0);
    EXPECT_EQ(list.IndexOfRegName("REG7", 3), -1);
    // The later entries move down by one, so indexes noted before a Delete no longer fit.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOfRegId(7), -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(read.RegName, "reg7");  // a copy outlives the list's entry

    // The list is empty by now, so 0 is as much out of range as -1 and 1.
    for (int bad : {-1, 0, 1}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(list.Get(bad), std::out_of_range);
        EXPECT_THROW(list.Put(bad, entry), std::out_of_range);
        EXPECT_THROW(list.Delete(bad), std::out_of_range);
    }
}

TEST(EntryLists, EnumeratorsSeeEntriesAddedWhileWalking) {
    TWulEntrySeriesPullList list;
    list.Add({1, "a", 0, 0, ""});
    list.Add({2, "b", 0, 1, ""});
    std::vector<int64_t> ids;
    auto e = list.GetEnumerator();
    while (e.MoveNext()) {
        ids.push_back(e.Current().Id);
        // The third entry is added after the enumerator was made and is still visited, so the end
        // must be looked up at each step and not fixed at the start.
        if (ids.size() == 1) list.Add({3, "c", 0, 2, ""});
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(list.IndexOfId(3), 2);
    EXPECT_EQ(list.IndexOfId(4), -1);
    TWulEntryRawSourceList empty;
    EXPECT_FALSE(empty.GetEnumerator().MoveNext());
}

TEST(SearchList, IndexOfSortedAndUnsorted) {
    // A count given to the constructor fills the list with that many default entries; it does not
    // merely reserve room.
    TWulEntryFitsFileSearchList list(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(1), TWulEntryFitsFileSearch{});
    list.Clear();
    for (const char* name : {"/r/d.fits", "/r/b.fits", "/r/e.fits", "/r/a.fits", "/r/c.fits"})
        list.Add({0, name, 0, ""});
    TWulEntryFitsFileSearch* stored = list.ItemPtr(0);

    // Unsorted: names as written, from the start up to the last index.
    EXPECT_EQ(list.IndexOf("/r/a.fits", -1), 3);
    // The second argument is the last index to look at, and -1 means the whole list. The name is
    // at index 3, so a search up to 2 misses it.
    EXPECT_EQ(list.IndexOf("/r/a.fits", 2), -1);
    EXPECT_EQ(list.IndexOf("/r/./a.fits", -1), -1);

    list.SetSorted(true);
    EXPECT_TRUE(list.Sorted());
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Get(i).OriginFileName, std::string("/r/") + char('a' + i) + ".fits");
    EXPECT_EQ(stored->OriginFileName, "/r/d.fits");  // sorting moves no entry
    // The entry added first, d, is now fourth in order. Its index changed from 0 to 3 but its
    // address did not, so pointers held elsewhere stay usable.
    EXPECT_EQ(list.ItemPtr(3), stored);

    struct Case {
        const char* name;
        int last;
        int expected;
    };
    // The last index counts as included: d at index 3 is found with a limit of 3, while e at index
    // 4 is not. The names 0 and x would stand before the first and after the last entry, which
    // tries both ends of the search.
    const Case cases[] = {
        {"/r/a.fits", -1, 0}, {"/r/c.fits", -1, 2}, {"/r/e.fits", -1, 4}, {"/r/e.fits", 3, -1},
        {"/r/d.fits", 3, 3},  {"/r/c.fits", 1, -1}, {"/r/x.fits", -1, -1}, {"/r/0.fits", -1, -1},
        {"/r/./b.fits", -1, -1},  // cannot be resolved: compared as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.last));
        EXPECT_EQ(list.IndexOf(c.name, c.last), c.expected);
    }

    // Appended after the sort: past the given last index, or out of order, not found
    // until the list is sorted again.
    list.Add({0, "/r/bb.fits", 0, ""});
    EXPECT_EQ(list.IndexOf("/r/bb.fits", 4), -1);
    list.SetSorted(true);
    // The order is a, b, bb, c: the dot in b.fits sorts before the second b of bb.fits.
    EXPECT_EQ(list.IndexOf("/r/bb.fits", -1), 2);
}

TEST(SearchList, SortedSearchResolvesLinks) {
    orvextest::TempDir tmp;
    fs::create_directories(tmp.path() / "raw");
    for (const char* n : {"a.fits", "b.fits", "c.fits"}) orvextest::WriteAll((tmp.path() / "raw" / n).string(), "x");
    fs::create_directory_symlink(tmp.path() / "raw", tmp.path() / "link");
    TWulEntryFitsFileSearchList list;
    for (const char* n : {"c.fits", "a.fits", "b.fits"}) list.Add({0, (tmp.path() / "raw" / n).string(), 0, ""});
    list.SetSorted(true);
    // The path through the link resolves to raw/b.fits, the second name in order.
    EXPECT_EQ(list.IndexOf((tmp.path() / "link" / "b.fits").string(), -1), 1);
    // Back in unsorted mode the same path is compared as written, and the link's spelling matches
    // no entry.
    list.SetSorted(false);
    EXPECT_EQ(list.IndexOf((tmp.path() / "link" / "b.fits").string(), -1), -1);
}

// The resolved names are kept between searches and sorts: they must follow entries that
// are renamed in place, deleted, put out of order or appended, as a list resolving at
// every comparison would.
TEST(SearchList, KeptNamesFollowChanges) {
    // Cuts off the three characters of the leading /r/ and puts a blank after each name, which is
    // why the expected texts end in one.
    const auto names = [](const TWulEntryFitsFileSearchList& list) {
        std::string text;
        for (int i = 0; i < list.Count(); ++i) text += list.Get(i).OriginFileName.substr(3) + " ";
        return text;
    };
    TWulEntryFitsFileSearchList list;
    for (const char* name : {"/r/d.fits", "/r/b.fits", "/r/e.fits", "/r/a.fits", "/r/c.fits"}) list.Add({0, name, 0, ""});
    list.SetSorted(true);

    // The rename goes through the pointer, so the list is not told of it. The new name still fits
    // between a and c, so the sorted order holds and index 1 stays right.
    list.ItemPtr(1)->OriginFileName = "/r/bz.fits";
    EXPECT_EQ(list.IndexOf("/r/bz.fits", -1), 1);
    EXPECT_EQ(list.IndexOf("/r/b.fits", -1), -1);

    list.Delete(0);
    EXPECT_EQ(names(list), "bz.fits c.fits d.fits e.fits ");
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.IndexOf(list.Get(i).OriginFileName, -1), i);

    // Appended entries merge in; of two equal names the one sorted before stays first.
    TWulEntryFitsFileSearch* before = list.ItemPtr(1);
    // The Id of 7 marks the appended entries, so the two entries named c.fits can be told apart
    // after the sort.
    for (const char* name : {"/r/cc.fits", "/r/0.fits", "/r/c.fits"}) list.Add({7, name, 0, ""});
    list.SetSorted(true);
    EXPECT_EQ(names(list), "0.fits bz.fits c.fits c.fits cc.fits d.fits e.fits ");
    EXPECT_EQ(list.ItemPtr(2), before);
    EXPECT_EQ(list.Get(3).Id, 7);

    // An entry of the sorted part put out of order: the next sort puts it right.
    list.Put(0, {0, "/r/zz.fits", 0, ""});
    // Sorting was already requested before, but asking again must still do the work and move zz
    // from index 0 to the end.
    list.SetSorted(true);
    EXPECT_EQ(names(list), "bz.fits c.fits c.fits cc.fits d.fits e.fits zz.fits ");
    EXPECT_EQ(list.IndexOf("/r/zz.fits", -1), 6);

    // Names kept from the earlier entries must go with them, or the new entry at index 0 would be
    // searched under an old name.
    list.Clear();
    list.Add({0, "/r/q.fits", 0, ""});
    list.SetSorted(true);
    EXPECT_EQ(list.IndexOf("/r/q.fits", -1), 0);
}
