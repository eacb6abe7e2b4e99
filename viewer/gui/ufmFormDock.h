#pragma once
// The base of the viewer's tool windows. A tool window never shows as a window of its
// own: it lives in a dock frame inside the main window, through which it is shown, hidden
// and freed. Its frame's place, anchors and visibility are kept in the ini file (section
// named after the form) while the profile saves windows, and its texts follow the
// language for its whole life.
//
// Tool windows are made with Create<T>(), which builds the form, gives it its frame,
// registers its text refresh and runs it once; they end with FreeDock(), which frees the
// form and its frame. Descendants call the base first in LoadSettings and SaveSettings,
// and last in UpdateLanguage (the frame takes the caption the descendant has just set).
#include <QWidget>

#include <string>

class TfrFrameDock;

class TfmFormDock : public QWidget {
    Q_OBJECT
public:
    template <class T>
    static T* Create() {
        T* form = new T();
        form->AttachDock();
        return form;
    }
    ~TfmFormDock() override;

    // The frame that hosts the form; none once the form is being destroyed.
    TfrFrameDock* DockFrame = nullptr;
    // Showing the form disables the other tool windows and the main window's menus.
    bool Modal = false;

    virtual void ShowDock();
    virtual void HideDock();
    // Frees the form and its frame: the form is gone afterwards.
    virtual void FreeDock();
    virtual void RefreshForm() {}
    // A state of the window's own: reported into state for index 0, set from it for 1.
    virtual void FormState(int index, bool& state);
    virtual void SaveSettings();
    virtual void LoadSettings();
    virtual void UpdateLanguage();
    // Whether the form agrees to be closed.
    virtual bool CloseQuery() { return true; }

    // Of two tool windows, the one whose frame lies above the other's on the screen; a
    // hidden frame loses to a visible one.
    static TfmFormDock* TopForm(TfmFormDock* a, TfmFormDock* b);

    std::string Name() const { return objectName().toStdString(); }
    std::string Caption() const { return windowTitle().toStdString(); }
    void SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

protected:
    // The empty designed form, 320 by 239.
    TfmFormDock();

private:
    void AttachDock();
};
