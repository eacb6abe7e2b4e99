#pragma once
// A list's frame in a host window over the series of SeriesTest. The frame goes first,
// then its host and the deletes it posted, then the hub its lists belong to.
#include <QCoreApplication>
#include <QWidget>

#include <memory>

#include "ListFixtures.h"
#include "ViewerQtApp.h"
#include "uKezObjects.h"

namespace liststest {

template <typename Frame>
class ListFrameTest : public SeriesTest {
protected:
    void SetUp() override {
        SeriesTest::SetUp();
        viewertest::EnsureQtApp();
    }
    void TearDown() override {
        CloseFrame();
        SeriesTest::TearDown();
    }
    void CloseFrame() {
        if (frame) frame->Release();
        frame = nullptr;
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hub.reset();
        KezObjects = nullptr;
    }

    std::unique_ptr<TKezObjects> hub;
    std::unique_ptr<QWidget> host;
    Frame* frame = nullptr;
};

}  // namespace liststest
