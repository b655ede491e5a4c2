{ Stands in for the GUI library's message-dialog unit: its dialog types are the run time's
  System.UITypes types, as the GUI library declares them, and MessageDlg answers with the
  ordinal of the type it was shown, so that a program can tell which mtWarning it passed. }
unit Dialogs;

interface

uses
  System.UITypes;

type
  TMsgDlgType = System.UITypes.TMsgDlgType;
  TMsgDlgBtn = System.UITypes.TMsgDlgBtn;
  TMsgDlgButtons = set of TMsgDlgBtn;

const
  mtWarning = System.UITypes.TMsgDlgType.mtWarning;
  mtError = System.UITypes.TMsgDlgType.mtError;
  mtInformation = System.UITypes.TMsgDlgType.mtInformation;
  mtConfirmation = System.UITypes.TMsgDlgType.mtConfirmation;
  mtCustom = System.UITypes.TMsgDlgType.mtCustom;
  mbOK = System.UITypes.TMsgDlgBtn.mbOK;

function MessageDlg(const Msg: AnsiString; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): LongInt;

implementation

function MessageDlg(const Msg: AnsiString; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons;
  HelpCtx: LongInt): LongInt;
begin
  Result := Ord(DlgType);
end;

end.
