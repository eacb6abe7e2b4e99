// Every tool window and dialog of the viewer on a 1280 x 800 screen with a window
// manager, as a user first opens each one: the tool window lies whole inside the main
// window's docking area, and neither it nor a dialog is cut off the screen or squeezed
// below what its contents need.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "MainWindowRun.h"
#include "SeriesFrames.h"
#include "ViewerTestEnv.h"
#include "uKezSurvey.h"
#include "WindowFit.h"
#include "ufmAbout.h"
#include "ufmFormDock.h"
#include "ufmImageHeader.h"
#include "ufmImagePel.h"
#include "ufmInputQuery.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"

namespace {

using windowfit::Joined;

TEST(EveryWindow, PeerluxToolWindowsAndDialogs) {
    viewertest::EnsureQtApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    windowfit::WindowManager wm;
    ASSERT_TRUE(wm.Managing());

    viewertest::ViewerFolders f;
    viewertest::MainWindowRun run(f);
    TfmMain* main = run.main;
    ASSERT_TRUE(windowfit::Framed(main))
        << "openbox did not take the window";
    windowfit::Settle(1000);
    {
        SCOPED_TRACE("the main window");
        EXPECT_EQ(Joined(windowfit::WindowProblems(main)), "");
    }

    // A frame with a plate in view, so the windows that show its values have them.
    viewertest::FrameSpec spec = viewertest::At(0, 400, 300);
    spec.withPlate = true;
    spec.plate = orvextest::QvtPlate(150, -30, 2.0, 0, spec.width, spec.height);
    TKezFits* fits = KezSurvey->AddFits(viewertest::WriteFrame(f.Base() + "series/", "step001.fits", spec));
    fits->SetActive(true);
    windowfit::Settle();
    ASSERT_TRUE(fits->HasEquSys());

    const std::vector<TfmFormDock*> forms = main->ToolForms();
    ASSERT_EQ(forms.size(), 14u);
    for (TfmFormDock* form : forms) {
        SCOPED_TRACE(form->Name());
        for (TfmFormDock* other : forms)
            if (other != form) other->HideDock();
        form->ShowDock();
        windowfit::Settle();
        ASSERT_TRUE(form->DockFrame->IsShowing());
        // The probe's values in both sky forms, at the frame's far corner.
        const int rounds = form == fmImagePel ? 2 : 1;
        for (int round = 0; round < rounds; ++round) {
            if (form == fmImagePel) {
                (round == 0 ? fmImagePel->miRaDe10dd : fmImagePel->miRaDe16hd)->trigger();
                fmImagePel->ShowPel(fits, 399, 299);
                EXPECT_NE(fmImagePel->LabelRaDe->text().toStdString().find(':'), std::string::npos);
            }
            EXPECT_EQ(Joined(windowfit::PartProblems(form->DockFrame, form, main->DockArea->rect())), "");
        }
        if (form == fmImageHeader) {
            // A whole card of 80 columns is in view beside the scroll bar.
            QPlainTextEdit* memo = fmImageHeader->Memo1;
            ASSERT_GT(memo->document()->blockCount(), 10);
            const int card = memo->fontMetrics().horizontalAdvance(memo->document()->firstBlock().text());
            EXPECT_GE(memo->viewport()->width(), card) << "a card needs " << card << " pixels";
        }
        form->HideDock();
    }

    const auto checkDialog = [](QDialog* dialog, const char* name) {
        SCOPED_TRACE(name);
        windowfit::ShowDialog(dialog);
        EXPECT_EQ(Joined(windowfit::WindowProblems(dialog)), "");
        dialog->hide();
    };
    {
        TfmAbout about(main);
        checkDialog(&about, "about");
    }
    {
        TfmInputQuery query;
        query.Prepare("Image size", "Enter the size of the picture, width x height:", "400x400", main);
        checkDialog(&query, "input query");
    }
    for (const TMsgDlgType type : {mtWarning, mtError, mtInformation, mtConfirmation}) {
        TfmMessageDlg message;
        message.Prepare("The series folder cannot be read:\n/home/observer/survey/series1/vastrel/data/"
                        "obj-asteroids-qvt.txt",
                        type, {mbYes, mbNo, mbCancel}, main, true);
        checkDialog(&message, "message");
    }
    run.End();
}

}  // namespace
