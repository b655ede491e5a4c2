#pragma once
// TGroupPanelExp: a panel with a vertical scroll bar that holds the form's filter panels in an
// inner container and scrolls them by moving the container. Every WM_PARENTNOTIFY that reaches it
// recomputes the container and the bar from the heights of the form's filter panels.

#include "ExtCtrls.h"
#include "Forms.h"

// Passes every WM_PARENTNOTIFY on to its parent, posted.
class TContainerPanel : public TPanel {
public:
    explicit TContainerPanel(TComponent* AOwner) : TPanel(AOwner) {}
    AnsiString ClassName() const override { return "TContainerPanel"; }
    void WndProc(TMessage& message) override;
    void WMParentNotify(TMessage& message);
};

class TGroupPanelExp : public TPanel {
public:
    explicit TGroupPanelExp(TComponent* AOwner);
    ~TGroupPanelExp() override;
    AnsiString ClassName() const override { return "TGroupPanelExp"; }

    // Asks for a recomputation once the current event has been handled.
    void Relayout();

    TContainerPanel* Container() const { return FContainer; }
    TForm* OwnerForm() const { return FOwnerForm; }
    bool Adopted() const { return FAdopted; }

    void WndProc(TMessage& message) override;
    void WMVScroll(TMessage& message);
    void WMParentNotify(TMessage& message);
    // The wheel over the holder or any panel in it scrolls it.
    void WMMouseWheel(TMessage& message);
    // Page Up, Page Down, Home and End that a control inside left scroll the holder; true when
    // the key was one of them.
    bool ScrollKey(int key);

protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void GroupResize(TObject* Sender);
    void AdoptChildren(TForm* Form);
    void ScrollTo(int position);
    static constexpr int LineStep = 8;

    TContainerPanel* FContainer = nullptr;
    TForm* FOwnerForm = nullptr;
    bool FAdopted = false;
};
