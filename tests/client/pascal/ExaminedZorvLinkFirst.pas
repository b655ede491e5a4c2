{ A form unit after the Code Examiner has instrumented it: the client unit in its uses clause,
  the UnitFileName constant, and generated calls beside the unit's own message dialogs. }
unit ExaminedZorvLinkFirst;

interface

uses
  SysUtils, ZorvLink, Dialogs;

type
  TFormZorvLinkFirst = class(TObject)
    procedure Button1Click(Sender: TObject);
  end;

Const
  UnitFileName = '/src/ExaminedZorvLinkFirst.pas';

implementation

procedure TFormZorvLinkFirst.Button1Click(Sender: TObject);
begin
  AddDebug(Self, 'procedure TFormZorvLinkFirst.Button1Click(Sender: TObject);', mtGeneral, '','UniqueStr_65735361',UnitFileName, '');
  AddDebug(Self, 'careful', mtWarning, '','UniqueStr_65735362',UnitFileName, '');
  if MessageDlg('Convert?', mtWarning, [mbOK], 0) <> 0 then
    Halt(4);
  if MessageDlg('Failed', mtError, [mbOK], 0) <> 1 then
    Halt(4);
  try
    StrToInt('A');
  except
    on E: Exception do
    AddDebug(Self, '30', mtError, '','UniqueStr_65735375',UnitFileName, '');
  end;
end;

end.
