// The tree of sections, its pages and the stack that shows them, over a fixture schema
// with the shapes the view must handle, under the offscreen platform.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>

#include <memory>
#include <string>
#include <vector>

#include "OrvexConfigLib.h"
#include "ParamSimple.h"
#include "ParamTitle.h"
#include "ParamsArea.h"
#include "ParamsTree.h"
#include "ParamsWidget.h"
#include "Parameter.h"
#include "WidgetTestApp.h"

namespace {

// ORVEX_SOURCE_DIR must expand to a string literal, since the path is joined to it by literal
// concatenation.
const std::string kFixture = ORVEX_SOURCE_DIR "/config/editor/tests/tree-fixture.xsd";

// loadXSD hands the root back through a raw pointer, which the unique_ptr takes over. A failed
// load is recorded but does not stop the test, so the result may then be null. Pages point at
// nodes of this root, so each test declares it before the tree and it is destroyed after it.
std::unique_ptr<ParameterComplex> LoadTree() {
    OrvexConfigLib::Log log;
    ParameterComplex* r = nullptr;
    EXPECT_EQ(OrvexConfigLib::loadXSD(log, r, kFixture), 0) << (log.empty() ? "" : log.back());
    return std::unique_ptr<ParameterComplex>(r);
}

// Looks at direct children and matches the key, not the title shown: the row titled "Shutter time"
// is found as "EXP". A missing key records a failure and returns null, and the test runs on, so a
// caller that dereferences the result relies on the fixture.
Parameter* Child(const ParameterComplex* node, const std::string& key) {
    for (Parameter* p : node->getChildrenPtrs())
        if (p->getParameterKey() == key) return p;
    ADD_FAILURE() << "no node " << key;
    return nullptr;
}

// Null both when the key is missing and when the node is not a ParameterComplex, as dynamic_cast
// passes a null through.
ParameterComplex* Section(const ParameterComplex* node, const std::string& key) {
    return dynamic_cast<ParameterComplex*>(Child(node, key));
}

// The items as text: "A(B,C),D" for A with children B and C, then D.
QString Shape(const QStandardItem* parent, const QStandardItemModel* model) {
    QStringList parts;
    // A null parent stands for the top level of the model; the recursion passes real items from
    // there down.
    const int rows = parent ? parent->rowCount() : model->rowCount();
    for (int i = 0; i < rows; ++i) {
        const QStandardItem* item = parent ? parent->child(i) : model->item(i);
        QString text = item->text();
        if (item->rowCount()) text += "(" + Shape(item, model) + ")";
        parts << text;
    }
    return parts.join(",");
}

// Before the first build, or after a null root, the tree has no model and the shape is empty.
QString Shape(const ParamsTree& tree) {
    auto* model = qobject_cast<QStandardItemModel*>(tree.model());
    return model ? Shape(nullptr, model) : QString();
}

// The rows of a page by their titles.
QStringList Rows(const ParamsArea* page) {
    QStringList titles;
    // The title is read from the tooltip of the row, in the order the page holds its rows.
    for (const ParamSimple* row : page->getParamSimples()) titles << row->toolTip();
    return titles;
}

// Every item of the tree, depth first, as the walk makes the pages.
void Walk(const QStandardItem* item, std::vector<QModelIndex>& out) {
    // A parent is stored before its children, so positions match the expected tables: 0 GENERAL, 1
    // Camera, 2 Satellite elements, 3 Groups, 4 Inner.
    out.push_back(item->index());
    for (int i = 0; i < item->rowCount(); ++i) Walk(item->child(i), out);
}

// The indexes belong to the current model, so they must be collected again after each createAreas.
// A tree without a model gives an empty list.
std::vector<QModelIndex> ItemsInOrder(const ParamsTree& tree) {
    std::vector<QModelIndex> out;
    auto* model = qobject_cast<QStandardItemModel*>(tree.model());
    for (int i = 0; model && i < model->rowCount(); ++i) Walk(model->item(i), out);
    return out;
}

// One root and one tree serve both cases, so the second createAreas is also a rebuild. Service "b"
// adds the "For b" item and the row "Only for b" in Camera; everything else must stay the same.
TEST(ParamsTree, ItemsAndPagesFollowWhatIsVisibleForTheService) {
    struct Page {
        QString item;
        QString areaName;
        int type;
        QStringList rows;
    };
    struct Case {
        QString service;
        QString shape;
        std::vector<Page> pages;
    };
    // "Mode" is a child of the root, while "Shutter time" is a parameter of Camera that appears on
    // this page as well. The service changes neither, so both cases share the list.
    const QStringList general = {"Mode", "Shutter time"};
    // Pages are listed in depth-first order to line up with ItemsInOrder. Type 1 goes with pages
    // that have rows; Groups, which has child items but no rows, is of type 2 with an empty area
    // name.
    const Case cases[] = {
        {"",
         "GENERAL,Camera(Satellite elements),Groups(Inner),Quiet",
         {{"GENERAL", "GENERAL", 1, general},
          {"Camera", "Camera", 1, {"Shutter time", "Gain", "Satellite elements", "Filter names"}},
          {"Satellite elements", "Satellite elements", 1, {"Satellite elements"}},
          {"Groups", "", 2, {}},
          {"Inner", "Inner", 1, {"Depth"}},
          {"Quiet", "Quiet", 1, {"Calm"}}}},
        {"b",
         "GENERAL,Camera(Satellite elements),Groups(Inner),For b,Quiet",
         {{"GENERAL", "GENERAL", 1, general},
          {"Camera", "Camera", 1, {"Shutter time", "Gain", "Satellite elements", "Only for b", "Filter names"}},
          {"Satellite elements", "Satellite elements", 1, {"Satellite elements"}},
          {"Groups", "", 2, {}},
          {"Inner", "Inner", 1, {"Depth"}},
          {"For b", "For b", 1, {"B parameter"}},
          {"Quiet", "Quiet", 1, {"Calm"}}}},
    };
    auto root = LoadTree();
    ParamsTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE("service \"" + c.service.toStdString() + "\"");
        ParamsAreasMap* map = tree.createAreas(root.get(), c.service);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(Shape(tree), c.shape);
        const std::vector<QModelIndex> items = ItemsInOrder(tree);
        // Stops on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(items.size(), c.pages.size());
        EXPECT_EQ(map->size(), static_cast<int>(c.pages.size()));
        EXPECT_EQ(tree.getFirstIndexItem(), items.front());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Page& want = c.pages[i];
            SCOPED_TRACE(want.item.toStdString());
            ParamsArea* page = tree.getAreaPtr(items[i]);
            ASSERT_NE(page, nullptr);
            // The lookup through the tree and the map handed to the stack must lead to the same
            // page object.
            EXPECT_EQ(page, map->value(items[i]));
            EXPECT_EQ(page->getItemPtr()->text(), want.item);
            EXPECT_EQ(page->getAreaName(), want.areaName);
            EXPECT_EQ(page->getType(), want.type);
            EXPECT_EQ(Rows(page), want.rows);
            // A page with nothing to show is blank: no content at all.
            EXPECT_EQ(page->widget() == nullptr && page->layout() == nullptr, want.rows.isEmpty());
        }
        // A TLE page holds a parentless, childless node of its own for the list.
        ParamsArea* tlePage = tree.getAreaPtr(items[2]);
        // Position 2 is "Satellite elements" in both cases, since "For b" comes later. Its node
        // has the key "Satellites", which differs from the title.
        ASSERT_NE(tlePage->getParameterPtr(), nullptr);
        EXPECT_EQ(tlePage->getParameterPtr()->getParameterKey(), "Satellites");
        EXPECT_EQ(tlePage->getParameterPtr()->getParantPtr(), nullptr);
        EXPECT_TRUE(tlePage->getParameterPtr()->getChildrenPtrs().empty());
        // An ordinary section page refers to the node in the loaded tree itself, not to a copy.
        EXPECT_EQ(tree.getAreaPtr(items[1])->getParameterPtr(), Section(root.get(), "Camera"));
    }
}

// Here the section is passed as the root. Under the full root "Quiet" does get an item and a page,
// but as the root itself it yields neither. The map is then empty but not null, unlike the result
// for a null root.
TEST(ParamsTree, NothingVisibleGivesAnEmptyTreeAndOnlyTheBlankPage) {
    auto root = LoadTree();
    // "Quiet" holds one parameter of importance 2; "Empty" one hidden parameter.
    for (const char* key : {"Quiet", "Empty"}) {
        SCOPED_TRACE(key);
        ParamsTree tree;
        ParamsWidget stack;
        ParamsAreasMap* map = tree.createAreas(Section(root.get(), key), "");
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(map->isEmpty());
        EXPECT_EQ(tree.model()->rowCount(), 0);
        EXPECT_FALSE(tree.getFirstIndexItem().isValid());
        stack.setAreas(map);
        // The one widget left in the stack is its blank page, and activating an invalid index must
        // fall back to it.
        EXPECT_EQ(stack.count(), 1);
        stack.activeteArea(tree.getFirstIndexItem());
        EXPECT_EQ(stack.currentWidget(), stack.getEmptyAreaPtr());
    }
}

// "Shutter time" is row 1 of GENERAL and row 0 of Camera, and both rows edit the node EXP. The
// test changes one spin box and follows the value to the node and then to the other box.
TEST(ParamsTree, ParameterOnTwoPagesIsOneNode) {
    auto root = LoadTree();
    ParamsTree tree;
    tree.createAreas(root.get(), "");
    const std::vector<QModelIndex> items = ItemsInOrder(tree);
    ParamsArea* general = tree.getAreaPtr(items[0]);
    ParamsArea* camera = tree.getAreaPtr(items[1]);
    auto* generalSpin = general->getParamSimples()[1]->findChild<QSpinBox*>();
    auto* cameraSpin = camera->getParamSimples()[0]->findChild<QSpinBox*>();
    ASSERT_TRUE(generalSpin && cameraSpin);

    QSignalSpy changed(&tree, &ParamsTree::sig_parametersChenged);
    generalSpin->setValue(42);
    auto* exp = dynamic_cast<ParameterSimple*>(Child(Section(root.get(), "Camera"), "EXP"));
    EXPECT_EQ(exp->getValue(), "42");
    EXPECT_EQ(changed.count(), 1);
    // The rows are not linked to each other: the second box keeps its old 0 until sig_valuesUpdate
    // makes the rows read the node again.
    EXPECT_EQ(cameraSpin->value(), 0);
    emit tree.sig_valuesUpdate();
    EXPECT_EQ(cameraSpin->value(), 42);

    // An update also scrolls every page back to its top.
    camera->resize(200, 60);
    // At a height of 60 the rows of Camera do not fit. The page must be shown and its events
    // processed before the scroll bar has a range.
    camera->show();
    QApplication::processEvents();
    QScrollBar* bar = camera->verticalScrollBar();
    // Without a range the bar would stay at 0 and the check after the update would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    emit tree.sig_valuesUpdate();
    EXPECT_EQ(bar->value(), 0);
}

TEST(ParamsTree, SelectionAndLookups) {
    auto root = LoadTree();
    ParamsTree tree;
    // Before any build there is no selection model: selecting only signals.
    QSignalSpy selected(&tree, &ParamsTree::sig_itemSelected);
    // The signal goes out even for an invalid index and with no model set.
    tree.selectItem(QModelIndex());
    EXPECT_EQ(selected.count(), 1);
    tree.unselectItems();
    EXPECT_FALSE(tree.getCurrentIndex().isValid());
    EXPECT_EQ(tree.getAreasPtrs(), nullptr);

    tree.createAreas(root.get(), "");
    const std::vector<QModelIndex> items = ItemsInOrder(tree);
    // Position 4 is "Inner", a child of Groups, so selecting a nested item is covered as well.
    tree.selectItem(items[4]);
    ASSERT_EQ(selected.count(), 2);
    // Entry 0 of the spy is the selection made before the build, so this one is entry 1.
    EXPECT_EQ(selected.at(1).at(0).value<QModelIndex>(), items[4]);
    EXPECT_EQ(tree.getCurrentIndex(), items[4]);
    EXPECT_EQ(tree.getCurrentAreaName(), "Inner");
    tree.selectFirstItem();
    EXPECT_EQ(tree.getCurrentIndex(), items[0]);
    EXPECT_EQ(tree.selectionModel()->selectedIndexes().size(), 1);
    tree.unselectItems();
    EXPECT_FALSE(tree.getCurrentIndex().isValid());
    EXPECT_EQ(tree.getCurrentAreaName(), "");

    // An index of another model has no page.
    QStandardItemModel other;
    // The foreign item has the same text, row and column as the first item of the tree. A
    // QModelIndex also compares its model, so the lookup must still miss.
    other.appendRow(new QStandardItem("GENERAL"));
    EXPECT_EQ(tree.getAreaPtr(other.index(0, 0)), nullptr);

    EXPECT_EQ(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(tree.header()->isHidden());
    ParamTitle title;
    EXPECT_EQ(title.font().weight(), 75);
    // pixelSize() gives -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(title.font().pixelSize(), 18);
    title.setText("x");
    title.setEmptyText();
    EXPECT_EQ(title.text(), "");
}

// A QPointer turns null when its object is deleted, which is how the test sees that old pages are
// freed. It goes from service "b" to the empty service and then to a null root, handing each map
// to the stack.
TEST(ParamsTree, RebuildsAndANullRootFreeThePreviousPages) {
    auto root = LoadTree();
    ParamsTree tree;
    ParamsWidget stack;
    stack.setAreas(tree.createAreas(root.get(), "b"));
    // The blank page plus the seven pages of service "b"; the rebuild for the empty service leaves
    // one page fewer.
    EXPECT_EQ(stack.count(), 1 + 7);
    std::vector<QPointer<ParamsArea>> pages;
    for (const QModelIndex& i : ItemsInOrder(tree)) pages.emplace_back(tree.getAreaPtr(i));
    // Kept beyond the life of its model on purpose. From here on it serves just as a lookup key
    // that must find no page.
    const QModelIndex oldFirst = tree.getFirstIndexItem();

    stack.setAreas(tree.createAreas(root.get(), ""));
    for (const auto& p : pages) EXPECT_TRUE(p.isNull());
    EXPECT_EQ(stack.count(), 1 + 6);

    pages.clear();
    for (const QModelIndex& i : ItemsInOrder(tree)) pages.emplace_back(tree.getAreaPtr(i));
    // Gives the tree a current item, so the null root has a selection to drop along with the
    // model.
    tree.selectFirstItem();
    EXPECT_EQ(tree.createAreas(nullptr, ""), nullptr);
    // A null map is accepted and leaves the stack with its blank page.
    stack.setAreas(nullptr);
    for (const auto& p : pages) EXPECT_TRUE(p.isNull());
    EXPECT_EQ(tree.model(), nullptr);
    EXPECT_FALSE(tree.getFirstIndexItem().isValid());
    EXPECT_FALSE(tree.getCurrentIndex().isValid());
    EXPECT_EQ(tree.getAreaPtr(oldFirst), nullptr);
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.currentWidget(), stack.getEmptyAreaPtr());
    stack.activeteArea(oldFirst);
    EXPECT_EQ(stack.currentWidget(), stack.getEmptyAreaPtr());
}

// The page is built straight from a list of nodes, without a tree, so it has no item. Rows are
// kept when the key or the name contains the filter.
TEST(ParamsArea, SearchFindsKeyOrNameWhateverTheCase) {
    auto root = LoadTree();
    const ParameterComplex* camera = Section(root.get(), "Camera");
    std::vector<ParameterSimple*> list;
    for (const char* key : {"EXP", "Gain", "Filters"})
        list.push_back(dynamic_cast<ParameterSimple*>(Child(camera, key)));
    // Comes from another parent than the rest, and is the one entry with no "i" in its key or
    // name, so the filter "i" must leave it out.
    list.push_back(dynamic_cast<ParameterSimple*>(Child(root.get(), "Mode")));

    struct Case {
        QString filter;
        QStringList rows;
    };
    const Case cases[] = {
        {"Exp", {"Shutter time"}},                        // the key "EXP", not in the name
        {"SHUTTER", {"Shutter time"}},                    // the name
        {"i", {"Shutter time", "Gain", "Filter names"}},  // list order kept
        {"", {"Shutter time", "Gain", "Filter names", "Mode"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        ParamsArea page(list, c.filter, "Search results");
        EXPECT_EQ(Rows(&page), c.rows);
        EXPECT_EQ(page.getAreaName(), "Search results");
        EXPECT_EQ(page.getType(), 1);
        EXPECT_EQ(page.getItemPtr(), nullptr);
        EXPECT_EQ(page.widget() == nullptr, c.rows.isEmpty());
    }
}

// The stack owns the search page it is given and deletes the previous one when a new one arrives.
// Until the first is set, activating the search shows the blank page.
TEST(ParamsWidget, SearchPageReplacesThePreviousOne) {
    auto root = LoadTree();
    ParamsWidget stack;
    EXPECT_EQ(stack.getAreaPtr(QModelIndex()), nullptr);
    stack.activeteSearchArea();
    EXPECT_EQ(stack.currentWidget(), stack.getEmptyAreaPtr());

    std::vector<ParameterSimple*> list = {dynamic_cast<ParameterSimple*>(Child(root.get(), "Mode"))};
    QPointer<ParamsArea> first = new ParamsArea(list, QString("mo"), QString("Search results"));
    stack.setNewSearchArea(first);
    stack.activeteSearchArea();
    EXPECT_EQ(stack.currentWidget(), first.data());
    // "x" matches nothing in "Mode", so a search without results must still become the current
    // page.
    QPointer<ParamsArea> second = new ParamsArea(list, QString("x"), QString("Search results"));
    stack.setNewSearchArea(second);
    EXPECT_TRUE(first.isNull());
    // The blank page and one search page; the replaced one is no longer counted.
    EXPECT_EQ(stack.count(), 2);
    stack.activeteSearchArea();
    EXPECT_EQ(stack.currentWidget(), second.data());
    stack.activeteEmptyArea();
    EXPECT_EQ(stack.currentWidget(), stack.getEmptyAreaPtr());
}

}  // namespace
