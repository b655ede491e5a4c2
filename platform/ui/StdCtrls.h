#pragma once
// Labels, buttons, edit lines and check boxes.

#include "ExtCtrls.h"
#include "Forms.h"

class QLineEdit;

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* AOwner);
    AnsiString ClassName() const override { return "TLabel"; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a) { FAlignment = a; Invalidate(); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool on) { FTransparent = on; Invalidate(); }

protected:
    void Paint() override;
    void TextChanged() override;

private:
    void AdjustSize();
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
    bool FTransparent = false;
};

// A push button; one with a modal result closes its modal form with that result.
class TButton : public TCustomControl {
public:
    explicit TButton(TComponent* AOwner);
    AnsiString ClassName() const override { return "TButton"; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult r) { FModalResult = r; }
    bool Default() const { return FDefault; }
    void SetDefault(bool on) { FDefault = on; Invalidate(); }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool on) { FCancel = on; }
    void Click() override;
    bool DialogKey(int key) override;
    bool DialogChar(char key) override;
    bool TakesCharacters() const override { return false; }

protected:
    void Paint() override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TModalResult FModalResult = mrNone;
    bool FDefault = false;
    bool FCancel = false;
    bool FPressed = false;
};

// A one-line edit. Characters arrive as WM_CHAR and are inserted by the control itself, so a
// handler of OnKeyPress or of the message can change or drop them.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    AnsiString ClassName() const override { return "TEdit"; }
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int length);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on);
    // Positions count bytes of the text; a typed character replaces the selection.
    int SelStart() const { return FSelStart; }
    void SetSelStart(int pos);
    int SelLength() const { return FSelLength; }
    void SetSelLength(int length);
    void SelectAll();
    TNotifyEvent OnChange;
    void WndProc(TMessage& message) override;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void TextChanged() override;

private:
    void InsertChar(char c);
    void ReadSelection(const QLineEdit* edit);
    int FMaxLength = 0;
    bool FReadOnly = false;
    int FSelStart = 0;
    int FSelLength = 0;
    bool FDroppingCharacter = false;   // the limit refused the lead byte of the character typed
    bool FSyncing = false;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// OnClick runs on every change of Checked, by the user or by code, and never when the state is
// set to the one it has.
class TCheckBox : public TCustomControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    AnsiString ClassName() const override { return "TCheckBox"; }
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState state);
    void UserClick() override;
    bool DialogChar(char key) override;
    bool TakesCharacters() const override { return false; }

protected:
    void Paint() override;
    void KeyPress(char& key) override;

private:
    TCheckBoxState FState = cbUnchecked;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A drop-down list. OnChange runs when the user picks an entry, not when the program sets
// ItemIndex. Items() marks the list as changed; the peer follows once per loop turn.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    AnsiString ClassName() const override { return "TComboBox"; }
    TStrings& Items();
    const TStrings& Items() const { return FItems; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle style);
    // The text of the selected entry, or "" with none.
    AnsiString Text() const;
    TNotifyEvent OnChange;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void UserClick() override {}
    void DefaultHandler(TMessage& message) override;

private:
    void UserSelected(int index);
    TStringList FItems;
    int FItemIndex = -1;
    TComboBoxStyle FStyle = csDropDown;
    bool FSyncing = false;
};

// A list of texts. OnClick runs when the user selects an entry (mouse or keys). Selecting an
// entry from code scrolls it into view as little as needed; the view keeps that scroll even when
// several selections come within one loop turn.
class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    AnsiString ClassName() const override { return "TListBox"; }
    TStrings& Items();
    const TStrings& Items() const { return FItems; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    // The first entry in view.
    int TopIndex() const { return FTopIndex; }
    void SetTopIndex(int index);

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void UserClick() override {}

private:
    void UserSelected(int row);
    TStringList FItems;
    int FItemIndex = -1;
    int FTopIndex = 0;
    int FItemHeight = 13;
    bool FSyncing = false;
};
