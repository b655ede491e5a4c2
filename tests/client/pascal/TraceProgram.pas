{ Sends a message of every type, from an object and from nil, then checks that the program's
  floating-point traps are still its own: exit code 3 when the mask changed, 5 when a division
  by zero no longer raises. }
program TraceProgram;

uses
  SysUtils, Math, ZorvLink;

type
  TTraceSender = class(TObject)
  end;

const
  Here = '/src/TraceProgram.pas';

var
  Sender: TTraceSender;
  Mask: TFPUExceptionMask;
  Zero, Quotient: Double;

begin
  Mask := GetExceptionMask;
  Sender := TTraceSender.Create;
  AddDebug(Sender, 'general', mtGeneral, 'Pascal', 'UniqueStr_10', Here, '');
  AddDebug(Sender, 'info', mtInfo, 'Pascal', 'UniqueStr_11', Here, '');
  AddDebug(Sender, 'warning', mtWarning, 'Pascal', 'UniqueStr_12', Here, '');
  AddDebug(Sender, 'error', mtError, 'Pascal', 'UniqueStr_13', Here, '');
  AddDebug(nil, 'from nil', 9, '', 'UniqueStr_14', Here, '');
  Sender.Free;
  if GetExceptionMask <> Mask then
    Halt(3);
  Zero := StrToFloat('0');
  try
    Quotient := 1.0 / Zero;
    if Quotient <> 0 then
      Halt(5);
  except
    on EZeroDivide do ;
  end;
end.
