#pragma once
// Status bar and page control (list and tree views live in their own units).

#include "Controls.h"

#include <memory>
#include <vector>

class TStatusPanel {
public:
    AnsiString Text() const { return FText; }
    void SetText(const AnsiString& text);
    int Width() const { return FWidth; }
    void SetWidth(int w);

private:
    friend class TStatusBar;
    class TStatusBar* FBar = nullptr;
    AnsiString FText;
    int FWidth = 50;
};

class TFramePacer;

class TStatusBar : public TCustomControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;
    AnsiString ClassName() const override { return "TStatusBar"; }
    int PanelCount() const { return int(FPanels.size()); }
    TStatusPanel* Panels(int index) const;
    TStatusPanel* AddPanel();
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool on) { FSimplePanel = on; Invalidate(); }
    const AnsiString& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const AnsiString& t) { FSimpleText = t; Invalidate(); }

protected:
    void Paint() override;

private:
    friend class TStatusPanel;
    // Repaints only when a panel's text differs from what was last painted; texts set many times
    // within a frame are compared once.
    void PanelTextChanged();
    void RepaintIfTextChanged();
    std::vector<std::unique_ptr<TStatusPanel>> FPanels;
    std::vector<AnsiString> FPainted;
    std::unique_ptr<TFramePacer> FRepaintCheck;
    bool FSimplePanel = false;
    AnsiString FSimpleText;
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    AnsiString ClassName() const override { return "TTabSheet"; }
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* pageControl);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool visible);
    int PageIndex() const;

protected:
    void TextChanged() override;
    void Paint() override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
};

// OnChange runs only when the user selects a page, never when the program sets the active page.
class TPageControl : public TCustomControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    AnsiString ClassName() const override { return "TPageControl"; }
    int PageCount() const { return int(FPages.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int index);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool on);
    // Tab rectangles of the pages whose tab shows, in page order, laid in rows when MultiLine.
    std::vector<std::pair<TTabSheet*, TRect>> TabRects() const;
    int TabRowCount() const;
    TNotifyEvent OnChange;
    std::function<void(TObject* Sender, bool& AllowChange)> OnChanging;

protected:
    void AdjustClientRect(TRect& rect) const override;
    void AlignControls(TRect rect) override;
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void TabsChanged();
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    bool FMultiLine = false;
};

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    AnsiString ClassName() const override { return "TProgressBar"; }
    int Min() const { return FMin; }
    void SetMin(int v);
    int Max() const { return FMax; }
    void SetMax(int v);
    // Held within Min to Max.
    int Position() const { return FPosition; }
    void SetPosition(int v);
    int Step() const { return FStep; }
    void SetStep(int v) { FStep = v; }
    void StepIt() { SetPosition(FPosition + FStep); }
    void StepBy(int delta) { SetPosition(FPosition + delta); }

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text. Lines() marks the text as changed; the peer follows once per loop turn, so
// adding many lines one at a time costs one refresh.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* AOwner);
    AnsiString ClassName() const override { return "TRichEdit"; }
    TStrings& Lines();
    const TStrings& Lines() const { return FLines; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle s);
    TNotifyEvent OnChange;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void DefaultHandler(TMessage& message) override;

private:
    TStringList FLines;
    bool FReadOnly = false;
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
    bool FSyncing = false;
};
