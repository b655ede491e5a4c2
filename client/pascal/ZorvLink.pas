{ Tracing into the running viewer from a Free Pascal program: AddDebug sends one trace
  message through the client library libzorvlink. The library is looked for on the first call
  only; when it is missing, or no viewer can be reached, the call does nothing and the program
  runs on. }
unit ZorvLink;

{ Compiles in the objfpc and delphi modes; a program in another mode gets objfpc here. }
{$IF NOT DEFINED(FPC_OBJFPC) AND NOT DEFINED(FPC_DELPHI)}
  {$MODE OBJFPC}
{$ENDIF}

interface

uses
  System.UITypes;

const
  mtGeneral = 0;
  mtInfo = 1;
  { The message dialogs' own values: a unit that uses the dialogs as well keeps compiling
    whichever of the two units its uses clause names last, and AddDebug maps them to the
    viewer's types (warning 2, error 3). }
  mtWarning = System.UITypes.mtWarning;
  mtError = System.UITypes.mtError;

procedure AddDebug(Sender: TObject; const MessageStr: AnsiString; MessageType: LongInt;
  const MessageGroup, MessageID, UnitFileName, RemoteComputer: AnsiString); overload;
procedure AddDebug(Sender: TObject; const MessageStr: AnsiString; MessageType: TMsgDlgType;
  const MessageGroup, MessageID, UnitFileName, RemoteComputer: AnsiString); overload;

implementation

uses
  DynLibs;

type
  TZorvLinkAddDebug = procedure(ClassName, MessageStr: PAnsiChar; MessageType: LongInt;
    MessageGroup, MessageID, UnitFileName, RemoteComputer: PAnsiChar); cdecl;

const
  mtWarningValue = 2;
  mtErrorValue = 3;
  ZorvLinkLibrary = 'libzorvlink.so.1';
  { Warning, error, information; confirmation and custom have no type of their own. }
  ViewerTypes: array[TMsgDlgType] of LongInt = (mtWarningValue, mtErrorValue, mtInfo, mtGeneral, mtGeneral);

var
  EntryPoint: Pointer = nil;
  LookedFor: Boolean = False;

{ Looked for once per process: a missing library costs the first call only, not every one.
  Threads racing here load it twice, which is harmless. }
function FindEntryPoint: TZorvLinkAddDebug;
var
  Lib: TLibHandle;
begin
  if not LookedFor then
  begin
    Lib := LoadLibrary(ZorvLinkLibrary);
    if Lib <> NilHandle then
      EntryPoint := GetProcedureAddress(Lib, 'ZorvLink_AddDebug');
    LookedFor := True;
  end;
  Result := TZorvLinkAddDebug(EntryPoint);
end;

procedure AddDebug(Sender: TObject; const MessageStr: AnsiString; MessageType: LongInt;
  const MessageGroup, MessageID, UnitFileName, RemoteComputer: AnsiString);
var
  Send: TZorvLinkAddDebug;
  SenderName: AnsiString;
begin
  try
    Send := FindEntryPoint;
    if not Assigned(Send) then
      Exit;
    if Sender = nil then
      SenderName := ''
    else
      SenderName := Sender.ClassName;
    Send(PAnsiChar(SenderName), PAnsiChar(MessageStr), MessageType, PAnsiChar(MessageGroup),
      PAnsiChar(MessageID), PAnsiChar(UnitFileName), PAnsiChar(RemoteComputer));
  except
    { Tracing never disturbs the traced program. }
  end;
end;

procedure AddDebug(Sender: TObject; const MessageStr: AnsiString; MessageType: TMsgDlgType;
  const MessageGroup, MessageID, UnitFileName, RemoteComputer: AnsiString);
begin
  AddDebug(Sender, MessageStr, ViewerTypes[MessageType], MessageGroup, MessageID, UnitFileName,
    RemoteComputer);
end;

end.
