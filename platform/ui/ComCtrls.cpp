/*
 * Implements the status bar, the page control with its tab sheets, the progress bar and a
 * plain-text rich edit. Panels report text changes to their bar, which checks them through a frame
 * pacer and repaints only when the text differs from what it last painted. SetPageControl,
 * InsertPage and RemovePage keep a page control's FPages and each sheet's FPageControl in step,
 * and each side's destructor cuts the link to the other. The progress bar and the rich edit keep
 * their own state and copy it into Qt widgets in UpdatePeer.
 */
#include "ComCtrls.h"

#include "Forms.h"
#include "Menus.h"
#include "WinApi.h"

#include "ControlPeer.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <algorithm>

namespace {
// Each tab row's height; the rows stack from the top of the control and the pages start below
// them.
constexpr int TabHeight = 20;
constexpr int TabPadding = 12;
}  // namespace

// ---- TStatusBar

void TStatusPanel::SetText(const AnsiString& text)
{
    FText = text;
    // A new text does not repaint at once; the bar compares texts later, so a run of changes costs
    // one check.
    if (FBar) FBar->PanelTextChanged();
}

void TStatusPanel::SetWidth(int w)
{
    FWidth = w;
    if (FBar) FBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* AOwner)
    : TCustomControl(AOwner), FRepaintCheck(std::make_unique<TFramePacer>([this] { RepaintIfTextChanged(); }))
{
    SetBounds(0, 0, 100, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

TStatusPanel* TStatusBar::Panels(int index) const
{
    if (index < 0 || index >= PanelCount()) RaiseListIndexError(index);
    return FPanels[size_t(index)].get();
}

TStatusPanel* TStatusBar::AddPanel()
{
    FPanels.push_back(std::make_unique<TStatusPanel>());
    // The back link lets a panel tell its bar about its text and width changes.
    FPanels.back()->FBar = this;
    Invalidate();
    return FPanels.back().get();
}

void TStatusBar::PanelTextChanged()
{
    // Without a peer nothing has been painted yet, so there is no check to schedule.
    if (Peer()) FRepaintCheck->Request();
}

void TStatusBar::RepaintIfTextChanged()
{
    // Compares against the texts captured by the last Paint; setting the same text again causes no
    // repaint.
    bool changed = FPainted.size() != FPanels.size();
    for (size_t i = 0; !changed && i < FPanels.size(); ++i) changed = FPanels[i]->Text() != FPainted[i];
    if (changed) Invalidate();
}

void TStatusBar::Paint()
{
    FPainted.clear();
    for (const auto& p : FPanels) FPainted.push_back(p->Text());
    TCanvas& c = Canvas();
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
    c.Font().Assign(Font());
    if (FSimplePanel) {
        c.TextRect(Rect(2, 0, Width(), Height()), FSimpleText, false);
        return;
    }
    int x = 0;
    for (size_t i = 0; i < FPanels.size(); ++i) {
        // The last panel takes the rest of the bar.
        int w = i + 1 == FPanels.size() ? std::max(FPanels[i]->Width(), Width() - x) : FPanels[i]->Width();
        // The right edge stops 2 pixels short of the next panel, leaving a gap between frames.
        TRect r = Rect(x, 2, x + w - 2, Height());
        c.Frame3D(r, clBtnShadow, clBtnHighlight, 1);
        c.TextRect(Rect(r.Left + 2, r.Top, r.Right, r.Bottom), FPanels[i]->Text(), false);
        x += w;
    }
}

// ---- TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) { TControl::SetVisible(false); }

TTabSheet::~TTabSheet()
{
    // Leaves its page control's list, so the control holds no pointer to a destroyed sheet.
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl)
{
    if (pageControl == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    SetParent(pageControl);
    // InsertPage sets the sheet's FPageControl; RemovePage above has already cleared the old one.
    if (pageControl) pageControl->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool visible)
{
    if (visible == FTabVisible) return;
    FTabVisible = visible;
    // Hiding or showing a tab can change the number of tab rows, so the pages are laid out again.
    if (FPageControl) FPageControl->TabsChanged();
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl) return -1;
    auto& pages = FPageControl->FPages;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::TextChanged()
{
    if (FPageControl) FPageControl->TabsChanged();
}

void TTabSheet::Paint()
{
    Canvas().Brush().SetColor(Color());
    Canvas().FillRect(ClientRect());
}

// ---- TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 289, 193); }

TPageControl::~TPageControl()
{
    // Cuts the back links so that sheets destroyed after the control do not call RemovePage on it.
    for (TTabSheet* page : FPages) page->FPageControl = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= PageCount()) RaiseListIndexError(index);
    return FPages[size_t(index)];
}

void TPageControl::InsertPage(TTabSheet* page)
{
    FPages.push_back(page);
    page->FPageControl = this;
    // The first page inserted becomes the active one.
    if (!FActivePage) SetActivePage(page);
    TabsChanged();
}

void TPageControl::RemovePage(TTabSheet* page)
{
    auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it == FPages.end()) return;
    FPages.erase(it);
    page->FPageControl = nullptr;
    if (FActivePage == page) {
        FActivePage = nullptr;
        // When the active page leaves, the first remaining one takes its place, except while the
        // control itself is being destroyed.
        if (!FPages.empty() && !Destroying()) SetActivePage(FPages.front());
    }
    TabsChanged();
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    // A page of another control is ignored; null hides the active page and leaves none active.
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    TComponentRef<TTabSheet> old(FActivePage);
    FActivePage = page;
    if (page) page->Show();
    if (old) old->Hide();
    Realign();
    Invalidate();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index)
{
    // An index out of range deactivates all pages rather than raising.
    SetActivePage(index >= 0 && index < PageCount() ? FPages[size_t(index)] : nullptr);
}

void TPageControl::SetMultiLine(bool on)
{
    FMultiLine = on;
    TabsChanged();
}

void TPageControl::TabsChanged()
{
    Realign();
    Invalidate();
}

std::vector<std::pair<TTabSheet*, TRect>> TPageControl::TabRects() const
{
    std::vector<std::pair<TTabSheet*, TRect>> rects;
    TRecordingCanvas measure;
    measure.Font().Assign(Font());
    // Tabs run left to right from x 2; in multi-line mode a tab that would pass Width() - 2 starts
    // a new row unless it is first in its row. For example, with Width() 200 and 80-pixel tabs,
    // the third at x 162 would end at 242, so it goes to row 1 at x 2.
    int x = 2, row = 0;
    for (TTabSheet* page : FPages) {
        if (!page->TabVisible()) continue;
        // The width is measured without the hotkey marker, plus padding.
        int w = measure.TextWidth(StripHotkey(page->Caption())) + TabPadding;
        if (FMultiLine && x > 2 && x + w > Width() - 2) {
            ++row;
            x = 2;
        }
        rects.push_back({page, Rect(x, row * TabHeight, x + w, (row + 1) * TabHeight)});
        x += w;
    }
    return rects;
}

int TPageControl::TabRowCount() const
{
    int rows = 0;
    // A tab in row index 1 ends at 40, giving 2 rows; with no visible tab the count is 0.
    for (auto& [page, r] : TabRects()) rows = std::max(rows, r.Bottom / TabHeight);
    return rows;
}

void TPageControl::AdjustClientRect(TRect& r) const
{
    // One row is reserved even without visible tabs; for example, 2 rows put the page area's top
    // 44 pixels down, with a 4-pixel margin on each side.
    int rows = std::max(1, TabRowCount());
    r = {r.Left + 4, r.Top + rows * TabHeight + 4, r.Right - 4, r.Bottom - 4};
}

void TPageControl::AlignControls(TRect rect)
{
    // Every page fills the display area; only the active one shows.
    for (TTabSheet* page : FPages) page->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    // Hidden tabs are not in TabRects, so they cannot be clicked; a click on the active tab does
    // nothing.
    for (auto& [page, r] : TabRects()) {
        if (!r.Contains({x, y})) continue;
        if (page == FActivePage) return;
        bool allow = true;
        // OnChanging may veto the switch by clearing allow; OnChange fires only after the switch.
        if (OnChanging) OnChanging(this, allow);
        if (!allow) return;
        SetActivePage(page);
        if (OnChange) OnChange(this);
        return;
    }
}

void TPageControl::Paint()
{
    TCanvas& c = Canvas();
    c.Brush().SetColor(Color());
    c.FillRect(ClientRect());
    c.Font().Assign(Font());
    int rows = std::max(1, TabRowCount());
    TRect body = Rect(0, rows * TabHeight, Width(), Height());
    c.Frame3D(body, clBtnHighlight, clBtnShadow, 1);
    for (auto& [page, r] : TabRects()) {
        TRect tab = r;
        // Inactive tabs sit 2 pixels lower; the active one reaches 1 pixel into the body's top
        // edge, joining its page.
        if (page != FActivePage) tab.Top += 2;
        tab.Bottom += page == FActivePage ? 1 : 0;
        c.Brush().SetColor(Color());
        c.FillRect(tab);
        TRect frame = tab;
        c.Frame3D(frame, clBtnHighlight, clBtnShadow, 1);
        c.TextRect(tab, page->Caption(), true);
    }
}

// ---- TProgressBar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::SetMin(int v)
{
    FMin = v;
    // Min and max keep FMin <= FMax, and the position is clamped again: with 0, 100 and position
    // 50, SetMin(150) moves max and position to 150.
    if (FMax < FMin) FMax = FMin;
    SetPosition(FPosition);
}

void TProgressBar::SetMax(int v)
{
    FMax = v;
    if (FMin > FMax) FMin = FMax;
    SetPosition(FPosition);
}

void TProgressBar::SetPosition(int v)
{
    FPosition = std::clamp(v, FMin, FMax);
    PeerChanged();
}

QWidget* TProgressBar::CreatePeer(QWidget* parentPeer)
{
    auto* bar = new QProgressBar(parentPeer);
    bar->setTextVisible(false);
    return bar;
}

void TProgressBar::UpdatePeer()
{
    TWinControl::UpdatePeer();
    if (auto* bar = qobject_cast<QProgressBar*>(Peer())) {
        bar->setRange(FMin, FMax);
        bar->setValue(FPosition);
    }
}

// ---- TRichEdit

TRichEdit::TRichEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 185, 89);
    SetColor(clWindow);
    SetTabStop(true);
}

TStrings& TRichEdit::Lines()
{
    // The caller gets the lines to change, so the peer is marked changed before they are returned.
    PeerChanged();
    return FLines;
}

void TRichEdit::SetReadOnly(bool on)
{
    FReadOnly = on;
    PeerChanged();
}

void TRichEdit::SetWordWrap(bool on)
{
    FWordWrap = on;
    PeerChanged();
}

void TRichEdit::SetScrollBars(TScrollStyle s)
{
    FScrollBars = s;
    PeerChanged();
}

QWidget* TRichEdit::CreatePeer(QWidget* parentPeer)
{
    auto* edit = new QPlainTextEdit(parentPeer);
    // The filter sits on the viewport, where a Qt scroll area's mouse events arrive.
    edit->viewport()->installEventFilter(new TPeerFilter(this, edit));
    edit->setTabChangesFocus(true);   // Tab walks the form's tab order, as in every other control
    TComponentRef<TRichEdit> self(this);
    // What the user types comes back into the lines.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [self, edit] {
        // UpdatePeer's own setPlainText emits textChanged; FSyncing keeps that from rewriting the
        // lines and firing OnChange for changes the program made.
        if (!self || self->FSyncing) return;
        self->FLines.SetText(edit->toPlainText().toStdString());
        if (self->OnChange) CallGuarded([&self] { self->OnChange(self.Get()); });
    });
    return edit;
}

void TRichEdit::UpdatePeer()
{
    TWinControl::UpdatePeer();
    auto* edit = qobject_cast<QPlainTextEdit*>(Peer());
    if (!edit) return;
    FSyncing = true;
    AnsiString text;
    // The lines are joined with single line feeds, none after the last.
    for (int i = 0; i < FLines.Count(); ++i) {
        if (i > 0) text += '\n';
        text += FLines.Strings(i);
    }
    QString shown = QString::fromStdString(text);
    // Replacing the text resets the cursor and the undo history, so it is done only when the text
    // differs.
    if (edit->toPlainText() != shown) edit->setPlainText(shown);
    edit->setReadOnly(FReadOnly);
    edit->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    bool vertical = FScrollBars == ssVertical || FScrollBars == ssBoth;
    bool horizontal = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    // A scroll bar asked for is always shown; one not asked for still appears when needed.
    edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    edit->setFont(Font().ToQFont());
    FSyncing = false;
}

void TRichEdit::DefaultHandler(TMessage& m)
{
    if (m.Msg == WM_CHAR) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(Peer())) {
            // The text as the lines hold it first, so that the character lands in it.
            TControl::UpdateChangedPeers();
            // Only the low byte of WParam is passed as the character.
            ControlPeer::PassCharToNative(edit, static_cast<unsigned char>(m.WParam));
        }
        // WM_CHAR never reaches the base handler, also when there is no peer.
        return;
    }
    TWinControl::DefaultHandler(m);
}
