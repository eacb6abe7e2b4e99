/*
 * Sets up a program folder, opens the main window on it, and lets a test fill in the form and see
 * what the window and the fake client did. The files are in place before the window is made. The
 * helpers that use the window need Show to have run.
 */
#pragma once
// A shown orvexfox window over a temporary program folder with the fake client.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QGroupBox>
#include <QTest>

#include <filesystem>
#include <memory>

#include "FoxWidgetTest.h"
#include "OrvexfoxTestSupport.h"
#include "ufmmain.h"

namespace foxtest {

inline const char* const kFullProfile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <address>localhost</address>\n"
    "  <authuser></authuser>\n  <authpass></authpass>\n</root>\n";

struct FoxWindow {
    // With false, a test can change the folder's files first and call Show itself; until then w is
    // null.
    explicit FoxWindow(bool show = true) {
        folder.WriteKey();
        folder.WriteProfile(kFullProfile);
        folder.PlaceGuest();
        std::filesystem::create_directories(folder.dir.path() / "raw");
        orvextest::WriteAll(folder.File("my.conf"), "<conf/>");
        if (show) Show();
    }
    void Show() {
        w = std::make_unique<TfmMain>(folder.Dir());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 10000));
    }
    // Entries that pass every check of the process mode.
    void FillProcess() {
        w->edEmail->setText("me@example.org");
        w->edPassword->setText("pa ss");
        w->cmbPConfig->setEditText(QString::fromStdString(folder.File("my.conf")));
        w->cmbPSeriesRaw->setEditText(QString::fromStdString(folder.File("raw")));
        w->cmbPSeriesRes->setEditText(QString::fromStdString(folder.File("res")));
    }
    // NUL separates the arguments, so blanks and line breaks inside one survive.
    std::vector<std::string> GuestArgs() const { return SplitNul(orvextest::ReadAll(folder.File("guest-args.bin"))); }
    bool GuestStarted() const { return std::filesystem::exists(folder.File("guest-args.bin")); }
    bool Idle() const {
        return w->btnStart->isEnabled() && !w->btnStop->isEnabled() && w->gboxMode->isEnabled() &&
               w->gboxParams->isEnabled() && !w->Running();
    }
    std::string Memo() const { return w->memoOutput->toPlainText().toStdString(); }

    // Declared before w and so destroyed after it: the window never outlives its folder.
    ProgramFolder folder;
    std::unique_ptr<TfmMain> w;
};

}  // namespace foxtest
