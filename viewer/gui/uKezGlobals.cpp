/*
 * Makes and frees the viewer's global objects in a fixed order and tells an optional observer
 * about each step. When a constructor throws, FreeGlobalObjects clears what was made so far and
 * the reason is shown. Freeing skips null pointers, so it serves a half-finished start and a
 * repeated call as well.
 */
#include "uKezGlobals.h"

#include <cstdio>
#include <exception>

#include "uKezApplication.h"
#include "uKezLanguage.h"
#include "uKezObjects.h"
#include "uKezProfile.h"
#include "uKezSurvey.h"
#include "uReduManager.h"
#include "ufmMessageDlg.h"
#include "ufrFrameDock.h"
#include "ufrProgress.h"

namespace {

std::function<void(const std::string&)> observer;

void Tell(const std::string& event) {
    if (observer) observer(event);
}

template <class T>
void Make(T*& global, const char* name) {
    // If the constructor throws, the global is not assigned and nothing is told, so a null pointer
    // stays null and Free passes over it.
    global = new T();
    Tell(std::string("+") + name);
}

template <class T>
void Free(T*& global, const char* name) {
    if (!global) return;
    // Told while the object still exists. The pointer is cleared after the delete, so it is still
    // set while the destructor runs.
    Tell(std::string("-") + name);
    delete global;
    global = nullptr;
}

void ShowStartError(const std::string& message) {
    // Written before the dialog, so the reason is out even if the dialog cannot be shown.
    std::fprintf(stderr, "peerlux: %s\n", message.c_str());
    ShowMessageDlg(message, mtError, {mbOK}, nullptr, true);
}

}  // namespace

void SetGlobalObjectsObserver(std::function<void(const std::string&)> o) { observer = std::move(o); }

bool CreateGlobalObjects() { return CreateGlobalObjects(std::string()); }

bool CreateGlobalObjects(const std::string& exePath) {
    try {
        // The order carries real dependencies: the language reads the shared profile
        // through the profile; the object lists need the profile and the survey.
        KezProfile = exePath.empty() ? new TKezProfile() : new TKezProfile(exePath);
        Tell("+TKezProfile");
        Make(KezLanguage, "TKezLanguage");
        Make(KezDockLinker, "TKezDockLinker");
        Make(KezProgressLinker, "TKezProgressLinker");
        Make(KezSurvey, "TKezSurvey");
        Make(KezObjects, "TKezObjects");
        Make(ReduManager, "TReduManager");
        return true;
    } catch (const EKezProfileFatal& e) {
        // The objects go first, so the dialog has to work with these globals null. A fatal profile
        // error shows its text alone; the handler below adds the exception's class name.
        FreeGlobalObjects();
        ShowStartError(e.what());
    } catch (const std::exception& e) {
        FreeGlobalObjects();
        ShowStartError(Format(rstextexception, {ExceptionClassName(e), e.what()}));
    }
    return false;
}

void FreeGlobalObjects() {
    Free(ReduManager, "TReduManager");
    Free(KezObjects, "TKezObjects");
    Free(KezSurvey, "TKezSurvey");
    Free(KezProgressLinker, "TKezProgressLinker");
    Free(KezDockLinker, "TKezDockLinker");
    Free(KezLanguage, "TKezLanguage");
    Free(KezProfile, "TKezProfile");
}
