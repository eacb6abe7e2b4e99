#pragma once
// A test of a job behind the progress panel: the viewer's global objects over a program
// folder of the test's own, a shown widget that owns the panel, and the panel's states
// as the main window's handler sees them (0 shown, 1 finished).
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

#include "ViewerQtApp.h"
#include "ViewerTestEnv.h"
#include "uKezGlobals.h"
#include "ufrProgress.h"

namespace viewertest {

class ProgressOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        ASSERT_TRUE(CreateGlobalObjects(f.Exe()));
        area = std::make_unique<QWidget>();
        area->resize(700, 500);
        area->show();
        KezProgressLinker->Owner = area.get();
        KezProgressLinker->SetHandler([this](TfrProgress*, int state) { states.push_back(state); });
    }
    void TearDown() override {
        KezProgressLinker->SetHandler(nullptr);
        KezProgressLinker->Owner = nullptr;
        area.reset();
        FreeGlobalObjects();
    }
    bool PanelShown() const { return area->findChild<TfrProgress*>() != nullptr; }

    ViewerFolders f;
    std::unique_ptr<QWidget> area;
    std::vector<int> states;
};

}  // namespace viewertest
