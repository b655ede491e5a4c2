/*
 * Implements a scrolling holder for a form's TPanelExpander panels. On its first paint, it moves
 * the form's controls that sit on it into an inner container, and it scrolls by setting the
 * container's Top to the negative bar position. The container, and Relayout, post WM_PARENTNOTIFY
 * to the holder. Each such message resizes the container to the summed heights of the form's
 * expanders and shows or hides the bar. A free notification clears FOwnerForm when the form goes
 * away.
 */
#include "GroupPanelExp.h"

#include "PanelExpander.h"
#include "WinApi.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdint>

void TContainerPanel::WndProc(TMessage& message)
{
    // The container swallows WM_PARENTNOTIFY, so TPanel never handles it here.
    if (message.Msg == WM_PARENTNOTIFY) {
        WMParentNotify(message);
        return;
    }
    TPanel::WndProc(message);
}

void TContainerPanel::WMParentNotify(TMessage&)
{
    // Posted rather than sent, so the holder recomputes after the child's current change has been
    // handled.
    if (Parent()) PostMessage(Parent()->Handle(), WM_PARENTNOTIFY, WM_LBUTTONDOWN, LPARAM(Handle()));
}

TGroupPanelExp::TGroupPanelExp(TComponent* AOwner) : TPanel(AOwner)
{
    // The window has a vertical scroll bar of its own from the start.
    TWindowScrollBar& bar = VertScrollBar();
    bar.Visible = true;
    bar.Min = 0;
    bar.Max = 100;
    // The container starts two pixels smaller than the holder in each direction.
    FContainer = new TContainerPanel(this);
    FContainer->SetParent(this);
    FContainer->SetBounds(0, 0, Width() - 2, Height() - 2);
    FContainer->SetBevelInner(bvNone);
    FContainer->SetBevelOuter(bvNone);
    OnResize = [this](TObject* s) { GroupResize(s); };
}

TGroupPanelExp::~TGroupPanelExp()
{
    TComponent::Free(FContainer);
    // With FContainer null, GroupResize and WMParentNotify return at once if they run during
    // teardown.
    FContainer = nullptr;
}

void TGroupPanelExp::Relayout()
{
    PostMessage(Handle(), WM_PARENTNOTIFY, WM_LBUTTONDOWN, LPARAM(Handle()));
}

void TGroupPanelExp::GroupResize(TObject*)
{
    if (!FContainer) return;
    // Always leaves room for the bar's width, whether the bar is shown or not.
    FContainer->SetWidth(Width() - GetSystemMetrics(SM_CXVSCROLL));
    FContainer->SetHeight(Height() - 1);
}

void TGroupPanelExp::Paint()
{
    TPanel::Paint();
    if (FAdopted) return;
    // Set before the form check, so a holder without a form never tries adoption again.
    FAdopted = true;
    FOwnerForm = dynamic_cast<TForm*>(Parent() ? GetParentForm(Parent()) : nullptr);
    if (!FOwnerForm) return;
    FOwnerForm->FreeNotification(this);
    if (Canvas().Painter()) {
        // Moving child windows inside a window's paint is left until the paint is over.
        HWND self = Handle();
        // Captures the handle rather than this and looks the holder up again, so a holder freed
        // before the queued call runs is skipped.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            auto* holder = dynamic_cast<TGroupPanelExp*>(FindControl(self));
            if (holder && holder->FOwnerForm) holder->AdoptChildren(holder->FOwnerForm);
        }, Qt::QueuedConnection);
    } else {
        AdoptChildren(FOwnerForm);
    }
}

void TGroupPanelExp::AdoptChildren(TForm* Form)
{
    std::vector<TControl*> adopted;
    // Collects the children first and only then moves them, so reparenting does not disturb this
    // scan. Scanning backward and then replaying in reverse keeps the form's component order.
    for (int i = Form->ComponentCount() - 1; i >= 0; --i) {
        auto* control = dynamic_cast<TControl*>(Form->Components(i));
        if (control && control->Parent() == this) adopted.push_back(control);
    }
    // Placed in the form's order, so that the panels stack in the container as they were designed.
    for (auto it = adopted.rbegin(); it != adopted.rend(); ++it) (*it)->SetParent(FContainer);
}

void TGroupPanelExp::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_VSCROLL:
        WMVScroll(message);
        return;
    case WM_MOUSEWHEEL:
        WMMouseWheel(message);
        return;
    case CM_CHILDKEY:
        // Result 1 marks the key as consumed; other keys reach TPanel.
        if (ScrollKey(int(message.WParam))) {
            message.Result = 1;
            return;
        }
        TPanel::WndProc(message);
        return;
    case WM_PARENTNOTIFY:
        // The base handler runs first, then the recomputation.
        TPanel::WndProc(message);
        WMParentNotify(message);
        return;
    default:
        TPanel::WndProc(message);
    }
}

void TGroupPanelExp::ScrollTo(int position)
{
    SetScrollPos(Handle(), SB_VERT, position, true);
    // Reads the position back, so the container follows the bar's clamped value, not the requested
    // one.
    FContainer->SetTop(-GetScrollPos(Handle(), SB_VERT));
}

void TGroupPanelExp::WMVScroll(TMessage& message)
{
    int code = message.WParamLo();
    int current = GetScrollPos(Handle(), SB_VERT);
    switch (code) {
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The message holds the low 16 bits of the thumb's place; the bar holds all of it. A
        // message that no drag of the bar sent carries its position whole.
        int position = GetScrollTrackPos(Handle(), SB_VERT);
        // A position of 70000 has low bits 4464. If the message carries 4464, the full 70000 is
        // kept; any other value is taken as it stands.
        if ((position & 0xFFFF) != message.WParamHi()) position = message.WParamHi();
        FContainer->SetTop(-position);
        SetScrollPos(Handle(), SB_VERT, position, true);
        break;
    }
    case SB_LINEDOWN: ScrollTo(current + LineStep); break;
    case SB_LINEUP: ScrollTo(current - LineStep); break;
    case SB_PAGEDOWN: ScrollTo(current + 25); break;
    case SB_PAGEUP: ScrollTo(current - 25); break;
    default: break;
    }
}

void TGroupPanelExp::WMMouseWheel(TMessage& message)
{
    // As the bar's own wheel: three lines a notch.
    int delta = int16_t(message.WParamHi());
    // One notch down gives delta -120, which moves the position 24 pixels forward (3 times
    // LineStep 8).
    ScrollTo(GetScrollPos(Handle(), SB_VERT) - delta * 3 * LineStep / 120);
}

bool TGroupPanelExp::ScrollKey(int key)
{
    // A page is the height less one line, but never less than a line: height 100 gives a page of
    // 92.
    int current = GetScrollPos(Handle(), SB_VERT), page = std::max(LineStep, Height() - LineStep);
    int minPos = 0, maxPos = 0;
    GetScrollRange(Handle(), SB_VERT, &minPos, &maxPos);
    switch (key) {
    case VK_PRIOR: ScrollTo(current - page); return true;
    case VK_NEXT: ScrollTo(current + page); return true;
    case VK_HOME: ScrollTo(minPos); return true;
    case VK_END: ScrollTo(maxPos); return true;
    default: return false;
    }
}

void TGroupPanelExp::WMParentNotify(TMessage&)
{
    if (!FOwnerForm || !FContainer) return;
    // Starts at 1, so the bar shows only when the panels fill the holder. Panels of 40 and 50
    // total 91, which fits in a holder of height 100 with no bar; at height 80, the range becomes
    // 0 to 11.
    int total = 1;
    for (int i = 0; i < FOwnerForm->ComponentCount(); ++i)
        if (auto* panel = dynamic_cast<TPanelExpander*>(FOwnerForm->Components(i))) total = CheckedAdd(total, panel->Height());
    HWND self = Handle();
    if (total < Height()) {
        ShowScrollBar(self, SB_VERT, false);
        FContainer->SetWidth(Width());
        FContainer->SetHeight(Height() - 1);
        SetScrollRange(self, SB_VERT, 0, 0, true);
        FContainer->SetTop(0);
    } else {
        ShowScrollBar(self, SB_VERT, true);
        FContainer->SetWidth(Width() - GetSystemMetrics(SM_CXVSCROLL));
        FContainer->SetHeight(total);
        SetScrollRange(self, SB_VERT, 0, total - Height(), true);
        // A shrunk range pulls the bar's position in; the container follows it at once.
        FContainer->SetTop(-GetScrollPos(self, SB_VERT));
    }
}

void TGroupPanelExp::Notification(TComponent* component, TOperation operation)
{
    TPanel::Notification(component, operation);
    // Dropping the pointer stops WMParentNotify and the queued adoption from using a form that is
    // gone.
    if (operation == opRemove && component == FOwnerForm) FOwnerForm = nullptr;
}
